/*
 * Adds up the stock centre's batches into one list line per shop, depot and product and shows it
 * as a grid page. The constructor declares the fields; each build then runs InnerBuildResult,
 * which fetches the safety lines and hands them to SumBatches with the page's stock module.
 * SumBatches keeps its running sums in memory over the depot batches and the goods in transit,
 * looks up the safety lines last, and only then remakes the result list. The low-stock link and
 * RowColor both work from the SumQuantity and LowQuantity written there, so their comparisons have
 * to agree.
 */
#include "erp/reports/FrameStockSumY.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "erp/reports/DmStockReport.h"
#include "erp/reports/StockTables.h"
#include "erp/reports/TextKeys.h"
#include "erp/workspace/DmStock.h"
#include "erp/workspace/StockFields.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldValueReader.h"

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

// Display masks for ages: one decimal for the averages, whole days for the sums, with the unit in
// the mask so that the fields themselves stay plain numbers.
const char16_t* AvgDays = u"##,###,###,##0.0 天";
const char16_t* SumDays = u"##,###,###,##0 天";

// The descriptive fields a row takes from its first batch.
const QStringList StockDescribed = {
    u"NodeId"_s,       u"DepotId"_s,     u"ProductId"_s,    u"ProductType"_s, u"ProductSubType"_s,
    u"ProductBrand"_s, u"ProductName"_s, u"ProductEquip"_s, u"ProductUnit"_s, u"ProductCode"_s};

} // namespace

// SumFields names only fields that can be added over rows. The averages are left out, since the
// average prices of two rows do not add up to a price.
TFrameStockSumY::TFrameStockSumY(QWidget* Owner)
    : TFrameStockPage(Owner, {.Key = u"库存纵向汇总"_s,
                              .ModuleName = u"实时库存"_s,
                              .GroupFields = u"NodeName;DepotName"_s,
                              .SortFields = u"ProductType,ShopProductName"_s,
                              .SumFields = u"SumQuantity;SumFirstInTotal;SumInTotal"_s,
                              .Commands = rcRefresh | rcExport,
                              .UserQuery = true,
                              .CostFields = {u"AvgFirstInPrice"_s, u"SumFirstInTotal"_s},
                              .AssessFields = {u"AvgInPrice"_s, u"SumInTotal"_s},
                              .ExportName = u"库存纵向汇总"_s}) {
    // The first list declares every field, the second names the columns in display order. The ids
    // and the two hidden day sums are in the first only. SumBatches writes by these names, so a
    // field renamed here must be renamed there, in StockDescribed and in the low-stock filter too.
    DeclareResult({Text(u"NodeName", u"门店", 60),
                   Text(u"DepotName", u"仓库", 30),
                   Text(u"ProductType", u"商品类别", 30),
                   Text(u"ProductSubType", u"商品子类别", 30),
                   Text(u"ProductBrand", u"商品品牌", 30),
                   Text(u"ShopProductName", u"商品全称", 100),
                   Int(u"SumQuantity", u"数量"),
                   Amount(u"AvgFirstInPrice", u"平均成本价"),
                   Money(u"SumFirstInTotal", u"成本金额"),
                   Amount(u"AvgInPrice", u"平均考核价"),
                   Money(u"SumInTotal", u"考核金额"),
                   {u"AvgFirstPeriod", u"平均总部库龄", ftFloat, 0, 0, AvgDays},
                   {u"AvgPeriod", u"平均门店库龄", ftFloat, 0, 0, AvgDays},
                   Text(u"ProductCode", u"商品编码", 30),
                   Text(u"ProductName", u"商品型号", 60),
                   Text(u"ProductEquip", u"商品规格", 60, fsHidden),
                   Text(u"ProductUnit", u"单位", 10),
                   {u"SumFirstPeriod", u"", ftInteger, 0, fsHidden, SumDays},
                   {u"SumPeriod", u"", ftInteger, 0, fsHidden, SumDays},
                   Int(u"LowQuantity", u"库存警戒线"),
                   Id(u"ProductId"),
                   Id(u"DepotId"),
                   Id(u"NodeId")},
                  {u"NodeName", u"DepotName", u"ProductType", u"ProductBrand", u"ShopProductName",
                   u"SumQuantity", u"AvgFirstInPrice", u"SumFirstInTotal", u"AvgInPrice", u"SumInTotal",
                   u"AvgFirstPeriod", u"AvgPeriod", u"ProductCode", u"ProductName", u"ProductEquip",
                   u"ProductUnit", u"ProductSubType", u"LowQuantity"});
    CdsResult()->FieldByName(u"ProductCode"_s)->setAlignment(taCenter);
    AddQueryLink(u"LabelLessLowQuantity"_s, u"数量小于库存警戒线"_s, [this] { LabelLessLowQuantityClick(); });
}

// The safety lines are asked for anew at each build, so a changed line shows after the next
// refresh. The local data set only has to live until SumBatches returns.
void TFrameStockSumY::InnerBuildResult() {
    TClientDataSet alerts;
    alerts.setData(
        UnpackVariant(Global().RIOErpWeb()->GetStockAlert(Global().LoginId(), QString())).toByteArray());
    // The day is taken once and passed in, so all batches of one build are aged against the same
    // date, even around midnight.
    SumBatches(DmStock(), &alerts, CdsResult(), Today());
}

// Sums per key in memory first and writes the list at the end. Ages are gathered as unit-days: 3
// units that came 10 days ago and 1 unit that came 30 days ago give 3*10 + 1*30 = 60 over a
// quantity of 4, which is a weighted average of 15 days, where the plain mean of the two batches
// would be 20.
void TFrameStockSumY::SumBatches(TDmStock* Stock, TClientDataSet* Alerts, TClientDataSet* Result,
                                 int64_t Today) {
    // A key's number in keys is also its index in groups. The two must grow together, so rows are
    // added through addGroup only.
    TTextKeys<3> keys;
    std::vector<stock_tables::TSumRow> groups;
    // One buffer for each part of the key, because all three views are in use at the same time;
    // with a shared buffer a later part could overwrite an earlier one.
    QString b0, b1, b2;
    // Finds or makes the row of a key. The reference returned holds only until the next call,
    // since a new row may move the vector's contents; the loops below take it afresh for each
    // batch.
    const auto addGroup =
        [&](const std::array<QStringView, 3>& key,
            const std::vector<std::unique_ptr<TFieldValueReader>>& described) -> stock_tables::TSumRow& {
        const int g = keys.Add(key);
        // A number equal to the size means the key is new: with two rows present, a third key gets
        // 2 and a row is added, while a known key gets 0 or 1 and its row is reused. The
        // descriptive texts therefore come from the first batch alone.
        if (g == int(groups.size())) {
            stock_tables::TSumRow& n = groups.emplace_back();
            // A field the source lacks still adds an empty text. The texts are matched by position
            // with the name list given to WriteSums, so leaving one out would shift all that
            // follow.
            for (const auto& r : described)
                n.names << (r ? r->AsString() : QString());
            for (const QStringView& k : key)
                n.names << k.toString();
        }
        return groups[size_t(g)];
    };
    const auto readersOf = [](TClientDataSet* ds) {
        std::vector<std::unique_ptr<TFieldValueReader>> r;
        // Keeps a null entry for a missing field, so the readers stay in the order and number of
        // StockDescribed for both sources.
        for (const QString& n : StockDescribed)
            r.push_back(ds->FindField(n) ? std::make_unique<TFieldValueReader>(ds->FieldByName(n)) : nullptr);
        return r;
    };

    // Batches in depots.
    {
        TClientDataSet* in = Stock->CdsIn();
        const auto described = readersOf(in);
        TFieldValueReader node(in->FieldByName(u"NodeName"_s)), depot(in->FieldByName(u"DepotName"_s)),
            product(in->FieldByName(u"ShopProductName"_s)), quantity(in->FieldByName(u"InRemainQuantity"_s)),
            firstIn(in->FieldByName(u"FirstInRemainTotal"_s)), inTotal(in->FieldByName(u"InRemainTotal"_s)),
            firstDate(in->FieldByName(u"FirstInBillDate"_s)), inDate(in->FieldByName(u"InBillDate"_s)),
            nodeId(in->FieldByName(u"NodeId"_s));
        std::vector<TFieldValueReader*> readers = {&node,    &depot,     &product, &quantity, &firstIn,
                                                   &inTotal, &firstDate, &inDate,  &nodeId};
        // The descriptive readers join the list as well, because addGroup reads them within the
        // same row; the null entries are skipped here.
        for (const auto& r : described)
            if (r) readers.push_back(r.get());
        // A buffer of its own for the shop id, apart from the three that hold the key's parts.
        QString idBuffer;
        TFieldValueReader::ForEachShownRowInline(in, readers, [&] {
            stock_tables::TSumRow& g = addGroup({node.Text(b0), depot.Text(b1), product.Text(b2)}, described);
            // An empty quantity counts as 0: the batch adds no units and no unit-days, but its row
            // is still made and its amounts are still added.
            const int64_t q = quantity.IsNull() ? 0 : quantity.Integer();
            g.quantity += q;
            g.firstIn += firstIn.CurrencyRaw();
            g.in += inTotal.CurrencyRaw();
            // Weighted by units, so 5 units that came 12 days ago add 60. A batch without this
            // date adds no unit-days.
            if (!firstDate.IsNull()) g.firstPeriod += (Today - firstDate.Day()) * q;
            // The head office's batches have no shop in-date of their own.
            if (!inDate.IsNull() && nodeId.Text(idBuffer).compare(RootNodeId, Qt::CaseInsensitive) != 0)
                g.period += (Today - inDate.Day()) * q;
        });
    }
    // Batches in transit: a row of the receiving shop whose depot reads "在途".
    {
        TClientDataSet* onWay = Stock->CdsOnWay();
        const auto described = readersOf(onWay);
        // There is no reader for the depot and none for a shop in-date: the depot is a fixed text
        // here, and goods on the way have not reached the shop yet.
        TFieldValueReader node(onWay->FieldByName(u"NodeName"_s)),
            product(onWay->FieldByName(u"ShopProductName"_s)),
            quantity(onWay->FieldByName(u"OnWayQuantity"_s)), firstIn(onWay->FieldByName(u"FirstInTotal"_s)),
            inTotal(onWay->FieldByName(u"OnwayTotal"_s)), firstDate(onWay->FieldByName(u"FirstInBillDate"_s));
        std::vector<TFieldValueReader*> readers = {&node,    &product, &quantity,
                                                   &firstIn, &inTotal, &firstDate};
        for (const auto& r : described)
            if (r) readers.push_back(r.get());
        // Stands in the depot's place in the key, so all goods on the way to one shop for one
        // product meet in a single row, apart from the shop's depot rows.
        const QString transit = u"在途"_s;
        TFieldValueReader::ForEachShownRowInline(onWay, readers, [&] {
            stock_tables::TSumRow& g = addGroup({node.Text(b0), transit, product.Text(b2)}, described);
            const int64_t q = quantity.IsNull() ? 0 : quantity.Integer();
            g.quantity += q;
            g.firstIn += firstIn.CurrencyRaw();
            g.in += inTotal.CurrencyRaw();
            // Only the age since the first in-date is summed; the shop age of a transit row stays
            // without a contribution from here.
            if (!firstDate.IsNull()) g.firstPeriod += (Today - firstDate.Day()) * q;
        });
    }
    // Safety lines of the rows that hold stock; a line without stock adds no row.
    if (Alerts && Alerts->Active()) {
        TFieldValueReader node(Alerts->FieldByName(u"NodeName"_s)),
            depot(Alerts->FieldByName(u"DepotName"_s)), product(Alerts->FieldByName(u"ShopProductName"_s)),
            low(Alerts->FieldByName(u"LowQuantity"_s));
        TFieldValueReader::ForEachShownRow(Alerts, {&node, &depot, &product, &low}, [&] {
            // Find, unlike Add, leaves the keys as they are, so keys and groups stay in step. This
            // has to follow both batch loops, as it can only match rows they have made.
            const int g = keys.Find({node.Text(b0), depot.Text(b1), product.Text(b2)});
            // Assigned, not added: if two lines name the same key, the later one counts. An empty
            // line leaves the row's value as it was.
            if (g >= 0 && !low.IsNull()) groups[size_t(g)].low = int(low.Integer());
        });
    }

    // The list is closed before it is made anew, and the filter and index of the last view go with
    // it; a filter left on, such as that of the low-stock link, would hide part of the new rows.
    if (Result->Active()) Result->Close();
    Result->setFilter(QString());
    Result->setFiltered(false);
    Result->setIndexFieldNames(QString());
    Result->CreateDataSet();
    // The rows are computed and not edits to be sent back, so no change log is kept for them.
    Result->setLogChanges(false);
    // The rows' texts: the described fields, then shop, depot and product.
    stock_tables::WriteSums(
        Result, groups, StockDescribed + QStringList{u"NodeName"_s, u"DepotName"_s, u"ShopProductName"_s});
}

// The two lists hold the labels declared in the constructor, the last two arguments field names. A
// label changed there has to be changed here as well.
void TFrameStockSumY::AfterBuild() {
    SetChart({u"门店"_s, u"仓库"_s, u"商品类别"_s, u"商品品牌"_s, u"商品全称"_s, u"商品型号"_s, u"商品规格"_s,
              u"商品子类别"_s},
             {u"数量"_s, u"成本金额"_s, u"考核金额"_s}, u"NodeName"_s, u"SumQuantity"_s);
}

// Strictly below: with a line of 5, a row of 4 is shown and a row of 5 is not. RowColor draws the
// same border.
void TFrameStockSumY::LabelLessLowQuantityClick() {
    ShowOnly(u"SumQuantity < LowQuantity"_s);
}

// Judges the row the result list stands on. An invalid colour means that the row keeps its normal
// look.
QColor TFrameStockSumY::RowColor() const {
    if (!CdsResult()->Active() || CdsResult()->IsEmpty()) return {};
    const TField* low = CdsResult()->FieldByName(u"LowQuantity"_s);
    // Without a safety line there is nothing to fall below, so the row stays plain whatever its
    // quantity, a negative one included.
    if (low->IsNull()) return {};
    return CdsResult()->FieldByName(u"SumQuantity"_s)->AsInteger() < low->AsInteger() ? QColor(Qt::red)
                                                                                      : QColor();
}
