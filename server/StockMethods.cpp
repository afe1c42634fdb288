// The stock views and the bill lists of the ERP service. Each is a query of a view over the
// stock records or the bill lines (BillSchema.cpp); a user who is neither an administrator nor
// of the head office reads only his own shop and the further shops he was given, and the stock
// in depots and in transit of every shop with 查看 on "其它门店库存".

#include "server/BalanceReports.h"
#include "server/BillEngine.h"
#include "server/CompanyData.h"
#include "server/FigureRights.h"
#include "server/FinanceLedger.h"
#include "server/IncomeBills.h"
#include "server/KvoServer.h"
#include "server/MemberBills.h"
#include "server/MemberRights.h"
#include "server/RetailBills.h"
#include "server/ServiceMethods.h"
#include "server/TableMethods.h"

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace {

// The value of a filter that names one field's value and nothing else: "(Field = 'X')", blanks
// around the parts, quotes in the value doubled, the value not all blanks. Read by hand: every
// scan at the till asks, and a regular expression cost more than the rest of the query's plan.
std::optional<QString> namedValue(QStringView f, QStringView field) {
    const qsizetype n = f.size();
    qsizetype i = 0;
    const auto blanks = [&] {
        while (i < n && (f[i] == u' ' || (f[i] >= u'\t' && f[i] <= u'\r')))
            ++i;
    };
    const auto take = [&](char16_t c) {
        if (i >= n || f[i] != c) return false;
        ++i;
        return true;
    };
    blanks();
    if (!take(u'(')) return std::nullopt;
    blanks();
    if (!f.sliced(i).startsWith(field, Qt::CaseInsensitive)) return std::nullopt;
    i += field.size();
    blanks();
    if (!take(u'=')) return std::nullopt;
    blanks();
    if (!take(u'\'')) return std::nullopt;
    QString value;
    bool named = false; // a character besides blanks and quotes
    while (true) {
        if (i >= n) return std::nullopt;
        if (f[i] == u'\'') {
            if (i + 1 < n && f[i + 1] == u'\'') {
                value += u'\'';
                i += 2;
                continue;
            }
            break;
        }
        named = named || f[i] != u' ';
        value += f[i];
        ++i;
    }
    ++i;
    blanks();
    if (!take(u')')) return std::nullopt;
    blanks();
    if (i != n || !named) return std::nullopt;
    return value;
}

bool namesOneCode(QStringView f) {
    return namedValue(f, u"UniqueCode").has_value();
}

// Whether a filter names one transfer order ("(IndentSerialNo = 'X')", its delivery records) that
// goes from or to one of the shops the caller reads: its issues are the sending shop's, and the
// ordering shop follows what was sent against its order.
// The number is a code of the kept plan's key only when it is not all digits (an order's always
// begins with its letters), so the rows read for one order are never read again for another.
bool namesOwnTransferOrder(CallContext& c, const QStringList& shops) {
    const std::optional<QString> serial = namedValue(c.text(u"Filter"_s), u"IndentSerialNo");
    if (!serial || std::all_of(serial->cbegin(), serial->cend(), [](QChar ch) { return ch.isDigit(); }))
        return false;
    Statement st(c.db(),
                 u"SELECT FromNodeId, ToNodeId FROM MoveIndent WHERE CompanyCode = ? AND SerialNo = ?"_s);
    st.bindAll({c.company(), *serial});
    if (!st.next()) return false;
    return shops.contains(st.text(0), Qt::CaseInsensitive) || shops.contains(st.text(1), Qt::CaseInsensitive);
}

// A column that names the shop a row belongs to, on the rows a fixed condition names (empty: every
// row; no outside text).
struct ShopColumn {
    QString column;
    QString rows;
};

// "(A IN (?, …) OR B IN (?, …))" over the shops the caller may read; nothing for those who read all.
// With traceCode, a filter naming one code exactly reads that code's records in every shop: a
// code's history shows where it has been (its figures still by right); opening a bill of it
// asks the shop again. With orderRecords, a filter naming one transfer order of the caller's
// shops reads what was sent against it.
// With allShopsRight, a holder of 查看 on that module reads every shop (the stock of other shops).
std::function<void(CallContext&, QStringList&, std::vector<QVariant>&)>
shopsIn(std::vector<ShopColumn> columns, bool traceCode = false, QString allShopsRight = QString(),
        bool orderRecords = false) {
    return [columns, traceCode, allShopsRight, orderRecords](CallContext& c, QStringList& conditions,
                                                             std::vector<QVariant>& params) {
        if (traceCode && namesOneCode(c.text(u"Filter"_s))) return;
        if (!allShopsRight.isEmpty() && c.hasErpRight(allShopsRight, u"CanBrowse"_s)) return;
        const QStringList shops = VisibleShops(c);
        if (shops.isEmpty()) return;
        if (orderRecords && namesOwnTransferOrder(c, shops)) return;
        QStringList marks;
        for (int i = 0; i < shops.size(); ++i)
            marks << u"?"_s;
        QStringList any;
        for (const ShopColumn& shop : columns) {
            const QString in = u"(\"%1\" IN (%2))"_s.arg(shop.column, marks.join(u", "_s));
            any << (shop.rows.isEmpty() ? in : u"(%1 AND %2)"_s.arg(shop.rows, in));
            for (const QString& s : shops)
                params.push_back(s);
        }
        conditions << u'(' + any.join(u" OR "_s) + u')';
    };
}

} // namespace

void RegisterStockMethods(KvoServer& server) {
    struct View {
        const char* method;
        const char* source;
        std::vector<ShopColumn> shops;
        const char* orderBy;
        bool traceCode;
        bool otherShopsStock; // "其它门店库存" opens every shop's
        bool orderRecords;    // a transfer order's deliveries to its shops
    };
    const ShopColumn node{u"NodeId"_s, {}};
    const ShopColumn partner{u"PartnerId"_s, {}};
    const View views[] = {
        // The records of a day in the order they were made; sorted without steering the plan.
        {.method = "GetInStock",
         .source = "vInStock",
         .shops = {node},
         .orderBy = "+InBillDate,+AppendTime,+Id",
         .traceCode = true,
         .otherShopsStock = true,
         .orderRecords = false},
        {.method = "GetOutStock",
         .source = "vOutStock",
         .shops = {node},
         .orderBy = "+OutBillDate,+AppendTime",
         .traceCode = true,
         .otherShopsStock = false,
         .orderRecords = true},
        {.method = "GetOnWayStock",
         .source = "vOnWayStock",
         .shops = {node, partner},
         .orderBy = "",
         .traceCode = false,
         .otherShopsStock = true,
         .orderRecords = false},
        {.method = "GetMoveStock",
         .source = "vMoveStock",
         .shops = {{u"FromNodeId"_s, {}}, {u"ToNodeId"_s, {}}},
         .orderBy = "SerialNo",
         .traceCode = false,
         .otherShopsStock = false,
         .orderRecords = false},
        {.method = "GetChannelInStock",
         .source = "vChannelInStock",
         .shops = {node},
         .orderBy = "",
         .traceCode = false,
         .otherShopsStock = false,
         .orderRecords = false},
        {.method = "GetChannelOutStock",
         .source = "vChannelOutStock",
         .shops = {node},
         .orderBy = "+OutBillDate,+AppendTime",
         .traceCode = true,
         .otherShopsStock = false,
         .orderRecords = false},
        {.method = "GetStockBill",
         .source = "vStockBill",
         .shops = {node, partner},
         .orderBy = "BillDate,SerialNo",
         .traceCode = false,
         .otherShopsStock = false,
         .orderRecords = false},
        // A transfer order is listed under the sending shop with the ordering shop as its partner:
        // for a user outside the head office it is the ordering shop's.
        {.method = "GetIndentBill",
         .source = "vIndentBill",
         .shops = {node, {u"PartnerId"_s, u"(\"BillType\" = '调拨订单')"_s}},
         .orderBy = "BillDate,SerialNo",
         .traceCode = false,
         .otherShopsStock = false,
         .orderRecords = false},
    };
    for (const View& v : views) {
        QuerySpec spec;
        spec.source = QString::fromLatin1(v.source);
        spec.orderBy = QString::fromLatin1(v.orderBy);
        spec.restrict =
            shopsIn(v.shops, v.traceCode, v.otherShopsStock ? u"其它门店库存"_s : QString(), v.orderRecords);
        // The shops and the member rule read the caller, the data and the filter's fields only.
        spec.planKept = true;
        // The bill lists keep their rows to every user of the shops; a bill of a member names him
        // as its partner, seen by those who may see members.
        if (spec.source == u"vStockBill" || spec.source == u"vIndentBill")
            ReadMemberLines(
                spec, {.pages = {{.module = u"单据查询"_s},
                                 {.module = u"订单查询"_s},
                                 {.module = spec.source == u"vStockBill" ? u"唯一码查询"_s : u"订单报表"_s}},
                       .rowsForAll = true,
                       .takersSeeMembers = true});
        // A bill's figures go to those who may open it; the briefs count every row.
        if (spec.source == u"vStockBill") ReadBillListRows(spec, {});
        // An order's also to the bills that execute it (their order picker reads its open lines)
        // and to the order dialogs beside which the open wholesale orders are shown; every kind's
        // to the order report.
        if (spec.source == u"vIndentBill")
            ReadBillListRows(spec,
                             {.pages = {{u"订单报表"_s}},
                              .byWork = {{u"采购订单"_s, {{u"采购入库单"_s, u"CanModify"_s}}},
                                         {u"批发订单"_s,
                                          {{u"批发出库单"_s, u"CanModify"_s},
                                           {u"渠道出库单"_s, u"CanModify"_s},
                                           {u"采购订单"_s, u"CanModify"_s},
                                           {u"调拨订单"_s, u"CanModify"_s}}},
                                         {u"零售订单"_s, {{u"零售出库单"_s, u"CanModify"_s}}},
                                         {u"调拨订单"_s, {{u"外部调拨单"_s, u"CanModify"_s}}},
                                         {u"礼品兑换订单"_s, {{u"礼品兑换出库单"_s, u"CanModify"_s}}}}});
        // The issues name the member of a sale: the bill dialogs read their costs, the stock
        // reports and trends their figures, the code query a code's trail, none of them its member.
        if (spec.source == u"vOutStock")
            ReadMemberLines(spec, {.pages = {{.module = u"进销存报表"_s, .showsMembers = false},
                                             {.module = u"唯一码查询"_s, .showsMembers = false},
                                             {.module = u"采购趋势"_s, .showsMembers = false},
                                             {.module = u"周转率趋势"_s, .showsMembers = false},
                                             {.module = u"售后报表"_s, .showsMembers = false}},
                                   .billDialogs = true});
        // A channel settlement's price is what the customer owes for the goods he sold: its bill's
        // figure, to those who may open the bill or read the channel sales trend built of it.
        if (spec.source == u"vChannelOutStock")
            spec.hidden = [](CallContext& c) {
                if (c.hasErpRight(u"渠道结算单"_s, u"CanBrowse"_s) ||
                    c.hasErpRight(u"渠道销售趋势"_s, u"CanBrowse"_s))
                    return std::vector<HiddenColumns>{};
                return std::vector<HiddenColumns>{
                    {{u"OutPrice"_s, u"OutTotal"_s}, u"\"OutBillType\" = '渠道结算单'"_s}};
            };
        // Read-only lists: nothing in them is ever sent back; their cost and assessment figures
        // are those their views declare (FigureRightsOf).
        AddQueryMethod(server, soap::ErpWebService, QString::fromLatin1(v.method), spec);
    }
}

void RegisterBillMethods(KvoServer& server) {
    RegisterInOutBills(server);
    RegisterIndentBills(server);
    RegisterStockAdjustBills(server);
    RegisterRetailBills(server);
    RegisterTransferBills(server);
    RegisterAlterUniqueCodeBills(server);
    RegisterPaymentBills(server);
    RegisterBankBills(server);
    RegisterFinanceLedger(server);
    RegisterBalanceReports(server);
    RegisterChannelBills(server);
    RegisterGiftBills(server);
    RegisterAlterCostBills(server);
    RegisterAfterSalesBills(server);
    RegisterMemberBills(server);
    RegisterIncomeBills(server);
    RegisterStockMethods(server);
}

} // namespace kvo::server
