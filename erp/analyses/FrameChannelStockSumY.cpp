/*
 * Groups the channel stock records by shop, customer and product and adds up quantity, amounts and
 * weighted ages for each group. The constructor declares the result columns, InnerBuildResult
 * fills them from a clone of the page's records, and AfterBuild sets the chart choices over the
 * same columns. The loop gathers sums only: no average is worked out before the groups go to
 * stock_tables::WriteSums.
 */
#include "erp/analyses/FrameChannelStockSumY.h"

#include "core/Global.h"
#include "erp/reports/StockTables.h"
#include "erp/workspace/StockFields.h"
#include "platform/data/ClientDataSet.h"

#include <QHash>

#include <vector>

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

// Mask of the two average-age columns: one digit after the point, then the unit for days.
const char16_t* AvgDays = u"##,###,###,##0.0 天";

// The descriptive fields a row takes from its first record.
const QStringList StockDescribed = {u"NodeId"_s,         u"ProductId"_s,       u"NodeName"_s,
                                    u"PartnerName"_s,    u"ShopProductName"_s, u"ProductType"_s,
                                    u"ProductSubType"_s, u"ProductBrand"_s,    u"ProductName"_s,
                                    u"ProductEquip"_s,   u"ProductUnit"_s,     u"ProductCode"_s};

} // namespace

// SumFields names only the quantity and the two amounts, since adding up average prices or average
// ages would give a figure without meaning.
TFrameChannelStockSumY::TFrameChannelStockSumY(QWidget* Owner)
    : TFrameChannelStockPage(Owner, {.Key = u"渠道库存纵向汇总"_s,
                                     .ModuleName = u"渠道库存"_s,
                                     .GroupFields = u"NodeName;PartnerName"_s,
                                     .SortFields = u"ProductType,ShopProductName"_s,
                                     .SumFields = u"SumQuantity;SumFirstInTotal;SumInTotal"_s,
                                     .Commands = rcRefresh | rcExport,
                                     .UserQuery = true,
                                     .CostFields = {u"AvgFirstInPrice"_s, u"SumFirstInTotal"_s},
                                     .AssessFields = {u"AvgInPrice"_s, u"SumInTotal"_s},
                                     .ExportName = u"渠道库存纵向汇总"_s}) {
    // The second list repeats the names in another order, with ProductSubType last, and leaves out
    // the two period sums and the ids. A new column may therefore need an entry in both lists.
    DeclareResult({Text(u"NodeName", u"门店", 60),
                   Text(u"PartnerName", u"往来单位", 60),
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
                   {u"SumFirstPeriod", u"", ftInteger, 0, fsHidden},
                   {u"SumPeriod", u"", ftInteger, 0, fsHidden},
                   Id(u"ProductId"),
                   Id(u"NodeId")},
                  {u"NodeName", u"PartnerName", u"ProductType", u"ProductBrand", u"ShopProductName",
                   u"SumQuantity", u"AvgFirstInPrice", u"SumFirstInTotal", u"AvgInPrice", u"SumInTotal",
                   u"AvgFirstPeriod", u"AvgPeriod", u"ProductCode", u"ProductName", u"ProductEquip",
                   u"ProductUnit", u"ProductSubType"});
    CdsResult()->FieldByName(u"ProductCode"_s)->setAlignment(taCenter);
}

void TFrameChannelStockSumY::InnerBuildResult() {
    TClientDataSet records;
    records.CloneCursor(Records(), true);
    // The fields are looked up once, before the loop; they belong to the clone and give the values
    // of whichever record it stands on.
    std::vector<TField*> described;
    for (const QString& n : StockDescribed)
        described.push_back(records.FieldByName(n));
    TField* node = records.FieldByName(u"NodeName"_s);
    TField* partner = records.FieldByName(u"PartnerName"_s);
    TField* product = records.FieldByName(u"ShopProductName"_s);
    TField* nodeId = records.FieldByName(u"NodeId"_s);
    TField* quantity = records.FieldByName(u"InRemainQuantity"_s);
    TField* firstIn = records.FieldByName(u"FirstInRemainTotal"_s);
    TField* in = records.FieldByName(u"InRemainTotal"_s);
    TField* firstDate = records.FieldByName(u"FirstInBillDate"_s);
    TField* inDate = records.FieldByName(u"InBillDate"_s);
    QHash<QString, int> keys;
    std::vector<stock_tables::TSumRow> groups;
    for (records.First(); !records.Eof(); records.Next()) {
        // The separator keeps the parts apart: without it "AB" + "C" and "A" + "BC" would fall
        // into one group. The product part is its name, not its id, so a group shows the ProductId
        // of its first record.
        const QString key = node->AsString() + u'\x1f' + partner->AsString() + u'\x1f' + product->AsString();
        auto found = keys.constFind(key);
        if (found == keys.constEnd()) {
            // The hash holds an index, not a pointer, because the vector may move its rows when it
            // grows.
            found = keys.insert(key, int(groups.size()));
            stock_tables::TSumRow& g = groups.emplace_back();
            for (const TField* f : described)
                g.names << f->AsString();
        }
        stock_tables::TSumRow& g = groups[size_t(*found)];
        // The quantity is the weight of the ages: 2 units aged 10 and 3 units aged 20 add 20 + 60
        // = 80, which over 5 units is an average of 16.
        const int64_t q = quantity->AsInteger();
        g.quantity += q;
        g.firstIn += firstIn->AsCurrency().raw();
        g.in += in->AsCurrency().raw();
        g.firstPeriod += AgeOf(firstDate) * q;
        // Goods the head office placed itself have no shop age.
        if (nodeId->AsString().compare(RootNodeId, Qt::CaseInsensitive) != 0) g.period += AgeOf(inDate) * q;
    }

    RestartResult();
    // The names in a group are bare values matched by position, so this must be the same list, in
    // the same order, that filled them.
    stock_tables::WriteSums(CdsResult(), groups, StockDescribed);
}

// The two lists hold column titles while the last two arguments are field names, so a title
// changed in the constructor has to be changed here as well.
void TFrameChannelStockSumY::AfterBuild() {
    SetChart({u"门店"_s, u"往来单位"_s, u"商品类别"_s, u"商品品牌"_s, u"商品全称"_s, u"商品型号"_s,
              u"商品规格"_s, u"商品子类别"_s},
             {u"数量"_s, u"成本金额"_s, u"考核金额"_s}, u"NodeName"_s, u"SumQuantity"_s);
}
