/*
 * Sums opening stock and movement lines into one row per shop, depot and product, with a quantity
 * and an amount for each kind of movement. TPair ties it all together: its values index the names,
 * the row arrays, the signs and the columns. SetDmIO starts the build, SumMovements collects the
 * rows in memory, works out the closing stock and writes the result list, and
 * InnerHideEmptyColumns then reads that list to drop columns without figures. Rules decides from
 * the bill type which pair a line goes to.
 */
#include "erp/reports/FrameIOSum.h"

#include "erp/reports/DmIO.h"
#include "erp/reports/TextKeys.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/Column.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/FieldValueReader.h"
#include "toolkit/SumDBGrid.h"

#include <QHash>

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const char16_t* IOMoneyEdit = u"############0.00";

// The pairs of quantity and amount, in field and column order. AlterCost has no quantity.
enum TPair {
    // The values are array indexes and Pairs is their count, so a new pair goes before Pairs and
    // needs its entry at the same place in PairNames. If it changes the stock it also needs a sign
    // in SumMovements, otherwise the closing figures pass it by.
    Start,
    Purchase,
    PurchaseRtn,
    Batch,
    BatchRtn,
    Channel,
    ChannelRtn,
    Retail,
    RetailRtn,
    ShiftIn,
    ShiftOut,
    MoveIn,
    MoveOut,
    Init,
    AdjustIn,
    AdjustOut,
    AlterCost,
    CSFixIn,
    CSFixOut,
    CSBadReturnFactory,
    GiftExchangeOut,
    End,
    OnWay,
    Pairs
};
// The prefix makes the field names, as "Purchase" gives PurchaseQuantity and PurchaseTotal; the
// title becomes the part of the column label before "|".
struct TPairName {
    const char16_t* prefix;
    const char16_t* title;
};
const TPairName PairNames[Pairs] = {{u"Start", u"期初"},
                                    {u"Purchase", u"采购入库"},
                                    {u"PurchaseRtn", u"采购退货出库"},
                                    {u"Batch", u"批发出库"},
                                    {u"BatchRtn", u"批发退货入库"},
                                    {u"Channel", u"渠道出库"},
                                    {u"ChannelRtn", u"渠道退货入库"},
                                    {u"Retail", u"零售出库"},
                                    {u"RetailRtn", u"零售退货入库"},
                                    {u"ShiftIn", u"转仓入库"},
                                    {u"ShiftOut", u"转仓出库"},
                                    {u"MoveIn", u"调拨入库"},
                                    {u"MoveOut", u"调拨出库"},
                                    {u"Init", u"初始化入库"},
                                    {u"AdjustIn", u"盘盈入库"},
                                    {u"AdjustOut", u"盘亏出库"},
                                    {u"AlterCost", u"成本调整"},
                                    {u"CSFixIn", u"维修坏品入库"},
                                    {u"CSFixOut", u"维修良品出库"},
                                    {u"CSBadReturnFactory", u"保修坏品返厂出库"},
                                    {u"GiftExchangeOut", u"积分兑换出库"},
                                    {u"End", u"期末"},
                                    {u"OnWay", u"在途"}};

// The constructor, SumMovements and InnerHideEmptyColumns all find fields through this name and
// TotalName, so both must give the same text everywhere.
QString QuantityName(int p) {
    return QString::fromUtf16(PairNames[p].prefix) + u"Quantity"_s;
}
QString TotalName(int p) {
    return QString::fromUtf16(PairNames[p].prefix) + u"Total"_s;
}

// How a kind of bill counts: into a pair with its sign (Plus) or its size (Size), or by the sign
// of the quantity into one of two pairs (a transfer out of one depot and into another).
enum class TCount { Plus, Size, BySign, AlterCost };
// Only BySign reads out, so the default Start is never counted into for the other ways of
// counting.
struct TRule {
    TCount count;
    TPair in, out = Start;
    bool transit = false; // a transfer in the depot "在途" counts as goods in transit
};
// Looked up by the exact text of BillType. A bill type without an entry adds nothing to any pair,
// so a new kind of bill must be entered here to be counted.
const QHash<QString, TRule>& Rules() {
    static const QHash<QString, TRule> rules = {
        {u"采购入库单"_s, {TCount::Plus, Purchase}},
        {u"采购退货出库单"_s, {TCount::Size, PurchaseRtn}},
        {u"批发出库单"_s, {TCount::Size, Batch}},
        {u"批发退货入库单"_s, {TCount::Plus, BatchRtn}},
        {u"渠道出库单"_s, {TCount::Size, Channel}},
        {u"渠道退货入库单"_s, {TCount::Plus, ChannelRtn}},
        {u"零售出库单"_s, {TCount::Size, Retail}},
        {u"零售退货入库单"_s, {TCount::Plus, RetailRtn}},
        {u"内部转仓单"_s, {TCount::BySign, ShiftIn, ShiftOut}},
        {u"外部调拨单"_s, {TCount::BySign, MoveIn, MoveOut, true}},
        {u"库存初始化单"_s, {TCount::Plus, Init}},
        {u"库存盘盈单"_s, {TCount::Plus, AdjustIn}},
        {u"库存盘亏单"_s, {TCount::Size, AdjustOut}},
        {u"成本价调整单"_s, {TCount::AlterCost, AlterCost}},
        {u"售后工单"_s, {TCount::BySign, CSFixIn, CSFixOut}},
        {u"保修坏品返厂单"_s, {TCount::Size, CSBadReturnFactory}},
        {u"礼品兑换出库单"_s, {TCount::Size, GiftExchangeOut}},
    };
    return rules;
}

const QStringList IODescribed = {u"ProductType"_s, u"ProductSubType"_s, u"ProductBrand"_s, u"ProductName"_s,
                                 u"ProductCode"_s, u"ProductEquip"_s,   u"ProductUnit"_s};

// Every amount: a cost, shown "*" without 查看 on 成本价.
QStringList AmountFields() {
    // AlterCost is included: it has no quantity, but its amount is a cost like the others.
    QStringList names;
    for (int p = 0; p < Pairs; ++p)
        names << TotalName(p);
    return names;
}

// The running sums of one result row. Amounts are added as raw integers, which keeps rounding out
// of the sums. The touched flags tell a pair that was counted and came to zero from one that never
// occurred, whose fields stay unset.
struct TIORow {
    QStringList names; // NodeName, DepotName, ShopProductName, then Described
    std::array<int64_t, Pairs> quantity{}, total{};
    std::array<bool, Pairs> touched{};
};

} // namespace

TFrameIOSum::TFrameIOSum(QWidget* Owner)
    : TFrameReportPage(Owner, {.Key = u"收发存报表汇总"_s,
                               .ModuleName = u"进销存报表"_s,
                               .GroupFields = u"NodeName;DepotName"_s,
                               .SortFields = u"NodeName,DepotName,ProductType,ShopProductName"_s,
                               .Commands = rcExport,
                               .UserQuery = true,
                               .KeepFieldsOrder = false,
                               .CostFields = AmountFields()}) {
    // The descriptive fields come first in the list, while the grid below puts several of them
    // after the figures.
    std::vector<TFieldSpec> fields = {{u"NodeName", u"门店", ftWideString, 60},
                                      {u"DepotName", u"仓库", ftWideString, 30},
                                      {u"ProductType", u"商品类别", ftWideString, 30},
                                      {u"ProductSubType", u"商品子类别", ftWideString, 30},
                                      {u"ShopProductName", u"商品全称", ftWideString, 100},
                                      {u"ProductBrand", u"商品品牌", ftWideString, 30},
                                      {u"ProductName", u"商品名称", ftWideString, 60},
                                      {u"ProductCode", u"商品编码", ftWideString, 30, fsHidden},
                                      {u"ProductEquip", u"商品规格", ftWideString, 60},
                                      {u"ProductUnit", u"单位", ftWideString, 10}};
    // Names and labels live as long as the page's list.
    static std::vector<std::u16string> texts = [] {
        // Four texts per pair, in the order quantity name, quantity label, amount name, amount
        // label. The field specs hold bare pointers into these strings, so the vector is static
        // and is not changed once built.
        std::vector<std::u16string> t;
        for (int p = 0; p < Pairs; ++p) {
            const std::u16string title(PairNames[p].title);
            t.push_back((QuantityName(p)).toStdU16String());
            t.push_back(title + u"|数量");
            t.push_back((TotalName(p)).toStdU16String());
            t.push_back(title + (p == AlterCost ? u"|成本差额" : u"|成本金额"));
        }
        return t;
    }();
    // A pair's texts start at p * 4: Purchase is 1, so its quantity uses texts 4 and 5 and its
    // amount 6 and 7. AlterCost skips the first two of its four.
    for (int p = 0; p < Pairs; ++p) {
        if (p != AlterCost)
            fields.push_back({texts[size_t(p) * 4].c_str(), texts[size_t(p) * 4 + 1].c_str(), ftInteger});
        fields.push_back({texts[size_t(p) * 4 + 2].c_str(), texts[size_t(p) * 4 + 3].c_str(), ftCurrency, 0,
                          0, MoneyDisplayFormat, IOMoneyEdit});
    }
    DeclareFields(CdsResult(), fields);
    CdsResult()->FieldByName(u"ProductCode"_s)->setAlignment(taCenter);
    TSumDBGrid* grid = Grid();
    for (const char16_t* c : {u"NodeName", u"DepotName", u"ProductType", u"ProductBrand", u"ShopProductName"})
        grid->AddColumn(QString::fromUtf16(c));
    // The same order and the same AlterCost exception as for the fields; InnerHideEmptyColumns
    // relies on it and raises an error for a column it cannot find.
    for (int p = 0; p < Pairs; ++p) {
        if (p != AlterCost) grid->AddColumn(QuantityName(p));
        grid->AddColumn(TotalName(p));
    }
    for (const char16_t* c :
         {u"ProductCode", u"ProductName", u"ProductEquip", u"ProductUnit", u"ProductSubType"})
        grid->AddColumn(QString::fromUtf16(c));
}

void TFrameIOSum::SetDmIO(TDmIO* Module) {
    // Stored before Build, because InnerBuildResult reads it. The columns are judged last, since
    // that needs the filled result list.
    m_dmIO = Module;
    Build(Module);
    InnerHideEmptyColumns();
}

void TFrameIOSum::InnerBuildResult() {
    SumMovements(m_dmIO, CdsResult());
}

// Needs no page, only a module with its rows and a list that declares the page's fields. Two walks
// fill the rows, first the opening stock and then the movements, both through the same keys, so an
// opening and the movements of one product in one depot meet in one row. Rows come out in the
// order in which their keys were first met.
void TFrameIOSum::SumMovements(TDmIO* Module, TClientDataSet* Result) {
    TTextKeys<3> keys;
    std::vector<TIORow> rows;
    QString b0, b1, b2, typeBuffer;
    // Goes through one source list, finds or makes the row for each line's key and leaves the
    // counting to the given function. A type reader is passed along when that function also needs
    // the bill type, so that it is read with the other readers of the same list.
    const auto walk = [&](TClientDataSet* ds,
                          const std::function<void(TIORow&, TFieldValueReader&, TFieldValueReader&)>& count,
                          TFieldValueReader* type) {
        std::vector<std::unique_ptr<TFieldValueReader>> described;
        for (const QString& n : IODescribed)
            described.push_back(std::make_unique<TFieldValueReader>(ds->FieldByName(n)));
        TFieldValueReader node(ds->FieldByName(u"NodeName"_s)), depot(ds->FieldByName(u"DepotName"_s)),
            product(ds->FieldByName(u"ShopProductName"_s)), quantity(ds->FieldByName(u"Quantity"_s)),
            total(ds->FieldByName(u"FirstInTotal"_s));
        std::vector<TFieldValueReader*> readers = {&node, &depot, &product, &quantity, &total};
        if (type) readers.push_back(type);
        for (const auto& r : described)
            readers.push_back(r.get());
        TFieldValueReader::ForEachShownRowInline(ds, readers, [&] {
            // Each part has a buffer of its own, because the three views are in use together and
            // may point into those buffers.
            const std::array<QStringView, 3> key = {node.Text(b0), depot.Text(b1), product.Text(b2)};
            // Add returns the key's position. A key not seen before gets the next number, which
            // equals the size of rows, so keys and rows must grow in step.
            const int k = keys.Add(key);
            if (k == int(rows.size())) {
                TIORow& r = rows.emplace_back();
                for (const QStringView& v : key)
                    r.names << v.toString();
                // Descriptions are taken from the first line with this key, and opening rows go
                // first; later lines with other descriptions do not change them.
                for (const auto& d : described)
                    r.names << (d->IsNull() ? QString() : d->AsString());
            }
            count(rows[size_t(k)], quantity, total);
        });
    };
    // Opening stock.
    walk(
        Module->CdsPrior(),
        [](TIORow& r, TFieldValueReader& q, TFieldValueReader& t) {
            // A null quantity counts as zero. The pair is marked even then, so the opening shows a
            // figure.
            r.quantity[Start] += q.IsNull() ? 0 : q.Integer();
            r.total[Start] += t.CurrencyRaw();
            r.touched[Start] = true;
        },
        nullptr);
    // Movements by kind of bill; a row exists afterwards whatever the kind.
    TClientDataSet* detail = Module->CdsDetail();
    // Made outside the walk because the counting function below reads it for each line.
    TFieldValueReader type(detail->FieldByName(u"BillType"_s));
    const QString transit = u"在途"_s;
    walk(
        detail,
        [&](TIORow& r, TFieldValueReader& qr, TFieldValueReader& tr) {
            const auto rule = Rules().constFind(type.Text(typeBuffer).toString());
            // The line's row already exists at this point, so a key that has nothing but unlisted
            // bill types still gets a row, with a closing stock of zero.
            if (rule == Rules().constEnd()) return;
            const int64_t q = qr.IsNull() ? 0 : qr.Integer();
            const int64_t t = tr.CurrencyRaw();
            const auto add = [&](TPair p, int64_t qq, int64_t tt) {
                r.quantity[p] += qq;
                r.total[p] += tt;
                r.touched[p] = true;
            };
            switch (rule->count) {
            case TCount::Plus:
                // The sign is kept, so a negative line lowers the pair: 5 and then -2 make 3.
                add(rule->in, q, t);
                break;
            case TCount::Size:
                // Out-lines are negative in the source but shown as sizes: a retail line of -3
                // with amount -30 adds 3 and 30 to Retail, and the closing stock later subtracts
                // them.
                add(rule->in, std::llabs(q), std::llabs(t));
                break;
            case TCount::AlterCost:
                // Changes the value of the stock and not its quantity; the amount keeps its sign.
                add(AlterCost, 0, t);
                break;
            case TCount::BySign:
                // One transfer bill has lines of both signs: -4 adds 4 to the out pair, 4 adds 4
                // to the in pair. names[1] is the depot, so an external transfer's 4 in the depot
                // "在途" goes to OnWay instead of MoveIn. A quantity of zero marks neither pair.
                if (q < 0)
                    add(rule->out, std::llabs(q), std::llabs(t));
                else if (q >= 1)
                    add(rule->transit && r.names[1] == transit ? OnWay : rule->in, q, t);
                break;
            }
        },
        &type);

    // The list is made anew with no index set, so rows from an earlier build are gone and the new
    // ones are appended without being sorted one by one.
    if (Result->Active()) Result->Close();
    Result->setIndexFieldNames(QString());
    Result->CreateDataSet();
    // The rows are computed, so no change log is kept for them.
    Result->setLogChanges(false);
    Result->DisableControls();
    // Turns the controls back on when the function is left, also when an exception is thrown while
    // the rows are written.
    struct TControlsBack {
        TClientDataSet* rows;
        ~TControlsBack() { rows->EnableControls(); }
    } controlsBack{Result};
    // Must follow the order of TIORow::names, since the two are matched by position below.
    std::vector<TField*> named;
    for (const char16_t* n : {u"NodeName", u"DepotName", u"ShopProductName"})
        named.push_back(Result->FieldByName(QString::fromUtf16(n)));
    for (const QString& n : IODescribed)
        named.push_back(Result->FieldByName(n));
    std::array<TField*, Pairs> quantities{}, totals{};
    for (int p = 0; p < Pairs; ++p) {
        // FindField and not FieldByName, because AlterCost has no quantity field; the null is
        // tested before writing.
        quantities[size_t(p)] = Result->FindField(QuantityName(p));
        totals[size_t(p)] = Result->FieldByName(TotalName(p));
    }
    // What each kind adds to the closing stock.
    std::array<int, Pairs> sign{};
    for (TPair p :
         {Start, Purchase, BatchRtn, ChannelRtn, RetailRtn, MoveIn, ShiftIn, CSFixIn, Init, AdjustIn})
        sign[p] = 1;
    for (TPair p : {PurchaseRtn, Batch, Channel, Retail, MoveOut, ShiftOut, CSFixOut, AdjustOut,
                    CSBadReturnFactory, GiftExchangeOut})
        sign[p] = -1;
    for (TIORow& r : rows) {
        // The cost adjustment goes straight into the closing amount. With an opening of 10 pieces
        // for 100, a purchase of 5 for 50, retail of 3 for 30 and an adjustment of -6, the closing
        // is 12 pieces for 114.
        int64_t endQuantity = 0, endTotal = r.total[AlterCost];
        for (int p = 0; p < Pairs; ++p) {
            endQuantity += sign[size_t(p)] * r.quantity[size_t(p)];
            endTotal += sign[size_t(p)] * r.total[size_t(p)];
        }
        r.quantity[End] = endQuantity;
        r.total[End] = endTotal;
        // Marked for each row, so the closing figures are written even when they are zero.
        r.touched[End] = true;
        Result->Append();
        // An empty text is left unset in the new row.
        for (size_t i = 0; i < named.size(); ++i)
            if (!r.names[qsizetype(i)].isEmpty()) named[i]->setAsString(r.names[qsizetype(i)]);
        for (int p = 0; p < Pairs; ++p) {
            // Leaves the fields of a kind that did not occur null, so zero is written only for
            // pairs that were counted.
            if (!r.touched[size_t(p)]) continue;
            if (quantities[size_t(p)]) quantities[size_t(p)]->setAsInteger(int(r.quantity[size_t(p)]));
            totals[size_t(p)]->setAsCurrency(Currency::fromRaw(r.total[size_t(p)]));
        }
        Result->Post();
    }
    Result->First();
}

void TFrameIOSum::InnerHideEmptyColumns() {
    // The kinds that did not occur leave their columns out; opening and closing always show.
    std::vector<std::pair<TColumn*, TField*>> hidden;
    for (int p = 0; p < Pairs; ++p) {
        // These two pairs never enter the list of columns to hide.
        if (p == Start || p == End) continue;
        for (const QString& name : {QuantityName(p), TotalName(p)}) {
            if (p == AlterCost && name == QuantityName(p)) continue;
            TColumn* column = Grid()->FindColumnByName(name);
            if (!column) throw EKvoError(u"列不存在："_s + name);
            // All candidates are hidden first and shown again below, so a column hidden by an
            // earlier build comes back once it has figures.
            column->setVisible(false);
            hidden.emplace_back(column, CdsResult()->FieldByName(name));
        }
    }
    TClientDataSet rows;
    // The check runs on a clone, so the page's own current row does not move.
    rows.CloneCursor(CdsResult(), true);
    for (auto& [column, field] : hidden) {
        TField* f = rows.FieldByName(field->FieldName());
        TFieldValueReader value(f);
        // Each cell is tested, not the column's sum: 5 in one row and -5 in another still show the
        // column, while a column of nulls and zeros stays hidden.
        bool any = false;
        TFieldValueReader::ForEachShownRow(
            &rows, {&value}, [&] { any = any || (!value.IsNull() && value.CurrencyRaw() != 0); }, false);
        if (any) column->setVisible(true);
    }
}

QColor TFrameIOSum::RowColor() const {
    // Without a current row there is no quantity to read. An invalid QColor means that the row has
    // no colour of its own.
    if (!CdsResult()->Active() || CdsResult()->IsEmpty()) return {};
    return CdsResult()->FieldByName(u"OnWayQuantity"_s)->AsInteger() > 0 ? QColor(Qt::blue) : QColor();
}
