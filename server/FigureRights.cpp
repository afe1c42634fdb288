#include "server/FigureRights.h"

#include "server/BillEngine.h"
#include "server/CallContext.h"
#include "server/ColumnRules.h"
#include "server/TableMethods.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace {

const QString Cost = u"成本价"_s;
const QString Assessment = u"考核价"_s;

// Bills whose prices are selling prices (or bonus points), not what the goods cost.
const QString SaleBills = u"'批发出库单', '批发退货入库单', '零售出库单', '零售退货入库单', '渠道结算单'"_s;
const QString SaleIssues = u"'批发出库单', '零售出库单', '礼品兑换出库单', '售后工单'"_s;
// Bills that move goods at the assessment price of the records they take: the price they carry
// is that assessment price.
const QString AssessedBills = u"'内部转仓单', '外部调拨单', '唯一码调整单'"_s;

// A price column by the bill type of its row: the assessment price on the bills that move goods
// at it, a selling price on sales, a cost on every other bill (purchases and their returns, stock
// adjustments, a bill kind added later).
FigureRights pricedByBillType(const QString& typeColumn, const QString& sales, const QStringList& columns,
                              const QString& assessed = AssessedBills) {
    return {{Cost, columns, u"\"%1\" NOT IN (%2, %3)"_s.arg(typeColumn, sales, assessed)},
            {Assessment, columns, u"\"%1\" IN (%2)"_s.arg(typeColumn, assessed)}};
}

FigureRights operator+(FigureRights a, const FigureRights& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The first cost and the assessment price of stock a record issued, with their amounts.
FigureRights issuedStock() {
    return {{Cost, {u"FirstInPrice"_s, u"FirstInTotal"_s}}, {Assessment, {u"InPrice"_s, u"InTotal"_s}}};
}

const QHash<QString, FigureRights>& sources() {
    static const QHash<QString, FigureRights> declared = [] {
        QHash<QString, FigureRights> d;
        // Stock in depots and with customers: the records and what is left of them.
        const FigureRights inStock{{Cost, {u"FirstInPrice"_s, u"FirstInTotal"_s, u"FirstInRemainTotal"_s}},
                                   {Assessment, {u"InPrice"_s, u"InTotal"_s, u"InRemainTotal"_s}}};
        d.insert(u"vInStock"_s, inStock);
        d.insert(u"vChannelInStock"_s, inStock);
        // Issues: besides the stock's own figures, the price of an issue made at cost or at the
        // assessment price is that figure too.
        d.insert(u"vOutStock"_s, issuedStock() + pricedByBillType(u"OutBillType"_s, SaleIssues,
                                                                  {u"OutPrice"_s, u"OutTotal"_s}));
        d.insert(u"vChannelOutStock"_s, issuedStock());
        // Goods in transit between shops, at the assessment price they left with.
        d.insert(u"vOnWayStock"_s, {{Cost, {u"FirstInPrice"_s, u"FirstInTotal"_s}},
                                    {Assessment, {u"OnWayPrice"_s, u"OnwayTotal"_s}}});
        // A transfer line: its price is the sender's assessment price.
        d.insert(u"vMoveStock"_s,
                 {{Cost, {u"FirstInPrice"_s, u"FirstInTotal"_s}}, {Assessment, {u"Price"_s, u"Total"_s}}});
        // Every stock bill's lines: a line's price and its bill's total by the bill's type.
        // A gift exchange's price is the bonus it took; a re-pricing of assessment prices carries
        // assessment figures.
        d.insert(u"vStockBill"_s,
                 pricedByBillType(u"BillType"_s, SaleBills + u", '礼品兑换出库单'"_s,
                                  {u"Price"_s, u"Total"_s}, AssessedBills + u", '考核价调整单'"_s));
        // A code's last record: its prices, and the price of the issue that took it last.
        d.insert(u"vUniqueCodeState"_s,
                 FigureRights{{Cost, {u"FirstInPrice"_s}}, {Assessment, {u"InPrice"_s}}} +
                     pricedByBillType(u"OutBillType"_s, SaleIssues, {u"OutPrice"_s}));
        // Sales lines with what the goods cost and the profit over it.
        d.insert(u"vSalesStock"_s, {{Cost, {u"FirstInPrice"_s, u"FirstInTotal"_s, u"FirstInProfitTotal"_s}},
                                    {Assessment, {u"InPrice"_s, u"InTotal"_s, u"InProfitTotal"_s}}});
        // Purchases: their prices are the goods' first cost.
        d.insert(u"vPurchaseStock"_s, {{Cost, {u"Price"_s, u"Total"_s}}});
        // A purchase order's prices are what its goods will first cost.
        d.insert(u"vIndentBill"_s, {{Cost, {u"Price"_s, u"Total"_s}, u"\"BillType\" = '采购订单'"_s}});
        // Price adjustments: the old and new prices of the figure each adjusts.
        d.insert(u"vAlterCostHistory"_s,
                 {{Cost, {u"OldPrice"_s, u"NewPrice"_s}, u"\"BillType\" = '成本价调整单'"_s},
                  {Assessment, {u"OldPrice"_s, u"NewPrice"_s}, u"\"BillType\" <> '成本价调整单'"_s}});
        return d;
    }();
    return declared;
}

} // namespace

const FigureRights& FigureRightsOf(const QString& source) {
    static const FigureRights none;
    const auto& d = sources();
    const auto it = d.constFind(source);
    return it == d.cend() ? none : *it;
}

const BillFigures& BillFiguresOf(const QString& family) {
    static const QHash<QString, BillFigures> declared{
        // A purchase, its return and a faulty-goods return carry the goods' first cost.
        {u"Inout"_s,
         {{Cost, {u"采购入库单"_s, u"采购退货出库单"_s, u"保修坏品返厂单"_s}, {u"Price"_s, u"Total"_s}}}},
        // So does a purchase order.
        {u"B2BIndent"_s, {{Cost, {u"采购订单"_s}, {u"Price"_s, u"Total"_s}}}},
        // Opening stock, gains and losses are valued at cost.
        {u"StockAdjust"_s,
         {{Cost, {u"库存初始化单"_s, u"库存盘盈单"_s, u"库存盘亏单"_s}, {u"Price"_s, u"Total"_s}}}},
        // A price adjustment carries the old and new values of the figure it adjusts.
        {u"AlterCost"_s,
         {{Cost, {u"成本价调整单"_s}, {u"OldPrice"_s, u"NewPrice"_s, u"Total"_s}},
          {Assessment, {u"考核价调整单"_s}, {u"OldPrice"_s, u"NewPrice"_s, u"Total"_s}}}},
    };
    static const BillFigures none;
    const auto it = declared.constFind(family);
    return it == declared.cend() ? none : *it;
}

namespace {

// What every row shows to every user of its shops: which bill it is, of which day, shop and state.
const QStringList& rowOfAnyBill() {
    static const QStringList columns{u"BillType"_s, u"SerialNo"_s, u"BillDate"_s,
                                     u"State"_s,    u"NodeId"_s,   u"NodeName"_s};
    return columns;
}

// Every bill type the server keeps, and those a rule names besides.
QStringList knownBillTypes(const BillListRows& rows) {
    QSet<QString> types;
    for (const auto& family : RegisteredBillFamilies())
        for (auto it = family->billTypes.cbegin(); it != family->billTypes.cend(); ++it)
            types.insert(it.key());
    for (auto it = rows.byWork.cbegin(); it != rows.byWork.cend(); ++it)
        types.insert(it.key());
    QStringList sorted(types.cbegin(), types.cend());
    sorted.sort();
    return sorted;
}

bool holdsAny(CallContext& c, const std::vector<PageRight>& rights) {
    return std::any_of(rights.begin(), rights.end(),
                       [&](const PageRight& r) { return c.hasErpRight(r.module, r.right); });
}

QString quoted(const QString& text) {
    return u'\'' + QString(text).replace(u'\'', u"''"_s) + u'\'';
}

// The columns the caller reads as null on the rows of the bill types he may not open (none: he
// reads them all).
std::optional<HiddenColumns> unseen(CallContext& c, const BillListRows& rows, const QString& source) {
    const EmployeeRow& me = c.employee();
    if (me.isSa || me.isAssistant || holdsAny(c, rows.pages)) return std::nullopt;
    const auto opens = [&](const QString& type) {
        return c.hasErpRight(type, u"CanBrowse"_s) || holdsAny(c, rows.byWork.value(type));
    };
    HiddenColumns hidden;
    if (!rows.billType.isEmpty()) {
        if (opens(rows.billType)) return std::nullopt;
    } else {
        QStringList open;
        for (const QString& type : knownBillTypes(rows))
            if (opens(type)) open << quoted(type);
        // The rows of the types he opens show whole; a kind the server does not know shows nobody.
        if (!open.isEmpty()) hidden.rows = u"(\"BillType\" NOT IN (%1))"_s.arg(open.join(u", "_s));
    }
    for (const TableColumn& column : TableColumns(c.db(), source))
        if (column.name.compare(u"CompanyCode", Qt::CaseInsensitive) != 0 &&
            !rowOfAnyBill().contains(column.name, Qt::CaseInsensitive) &&
            !rows.counted.contains(column.name, Qt::CaseInsensitive))
            hidden.columns << column.name;
    return hidden;
}

} // namespace

void ReadBillListRows(QuerySpec& spec, BillListRows rows) {
    spec.hidden = [own = spec.hidden, rows = std::move(rows), source = spec.source](CallContext& c) {
        std::vector<HiddenColumns> out = own ? own(c) : std::vector<HiddenColumns>();
        if (std::optional<HiddenColumns> h = unseen(c, rows, source)) out.push_back(std::move(*h));
        return out;
    };
}

} // namespace kvo::server
