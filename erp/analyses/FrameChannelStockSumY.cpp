#include "erp/analyses/FrameChannelStockSumY.h"

#include "core/Global.h"
#include "erp/workspace/StockFields.h"
#include "platform/base/Currency.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"

#include <QHash>

#include <vector>

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

const char16_t* AvgDays = u"##,###,###,##0.0 天";

// The descriptive fields a row takes from its first record.
const QStringList Described = {u"NodeId"_s,         u"ProductId"_s,       u"NodeName"_s,
                               u"PartnerName"_s,    u"ShopProductName"_s, u"ProductType"_s,
                               u"ProductSubType"_s, u"ProductBrand"_s,    u"ProductName"_s,
                               u"ProductEquip"_s,   u"ProductUnit"_s,     u"ProductCode"_s};

struct TGroup {
    QStringList names; // of Described
    int64_t quantity = 0, firstIn = 0, in = 0, firstPeriod = 0, period = 0;
};

} // namespace

TFrameChannelStockSumY::TFrameChannelStockSumY(QWidget* Owner)
    : TFrameChannelStockPage(Owner, {.Key = u"渠道库存纵向汇总"_s,
                                     .ModuleName = u"渠道库存"_s,
                                     .GroupFields = u"NodeName;PartnerName"_s,
                                     .SortFields = u"ProductType,ShopProductName"_s,
                                     .SumFields = u"SumQuantity;SumFirstInTotal;SumInTotal"_s,
                                     .Commands = rcRefresh | rcExport,
                                     .UserQuery = true,
                                     .CostFields = {u"AvgFirstInPrice"_s, u"SumFirstInTotal"_s},
                                     .AssessFields = {u"AvgInPrice"_s, u"SumInTotal"_s}}) {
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
    std::vector<TField*> described;
    for (const QString& n : Described)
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
    std::vector<TGroup> groups;
    for (records.First(); !records.Eof(); records.Next()) {
        const QString key = node->AsString() + u'\x1f' + partner->AsString() + u'\x1f' + product->AsString();
        auto found = keys.constFind(key);
        if (found == keys.constEnd()) {
            found = keys.insert(key, int(groups.size()));
            TGroup& g = groups.emplace_back();
            for (const TField* f : described)
                g.names << f->AsString();
        }
        TGroup& g = groups[size_t(*found)];
        const int64_t q = quantity->AsInteger();
        g.quantity += q;
        g.firstIn += firstIn->AsCurrency().raw();
        g.in += in->AsCurrency().raw();
        g.firstPeriod += AgeOf(firstDate) * q;
        // Goods the head office placed itself have no shop age.
        if (nodeId->AsString().compare(RootNodeId, Qt::CaseInsensitive) != 0) g.period += AgeOf(inDate) * q;
    }

    RestartResult();
    TClientDataSet* result = CdsResult();
    std::vector<TField*> named;
    for (const QString& n : Described)
        named.push_back(result->FieldByName(n));
    TField* sumQuantity = result->FieldByName(u"SumQuantity"_s);
    TField* sumFirstIn = result->FieldByName(u"SumFirstInTotal"_s);
    TField* sumIn = result->FieldByName(u"SumInTotal"_s);
    TField* avgFirstIn = result->FieldByName(u"AvgFirstInPrice"_s);
    TField* avgIn = result->FieldByName(u"AvgInPrice"_s);
    TField* sumFirstPeriod = result->FieldByName(u"SumFirstPeriod"_s);
    TField* sumPeriod = result->FieldByName(u"SumPeriod"_s);
    TField* avgFirstPeriod = result->FieldByName(u"AvgFirstPeriod"_s);
    TField* avgPeriod = result->FieldByName(u"AvgPeriod"_s);
    const TQuietScope quiet(result);
    for (const TGroup& g : groups) {
        result->Append();
        for (size_t i = 0; i < named.size(); ++i)
            if (!g.names[qsizetype(i)].isEmpty()) named[i]->setAsString(g.names[qsizetype(i)]);
        sumQuantity->setAsInteger(int(g.quantity));
        sumFirstIn->setAsCurrency(Currency::fromRaw(g.firstIn));
        sumIn->setAsCurrency(Currency::fromRaw(g.in));
        sumFirstPeriod->setAsInteger(int(g.firstPeriod));
        sumPeriod->setAsInteger(int(g.period));
        if (g.quantity != 0) {
            avgFirstIn->setAsCurrency(Currency::fromRaw(DivRoundHalfEven(g.firstIn, g.quantity)));
            avgIn->setAsCurrency(Currency::fromRaw(DivRoundHalfEven(g.in, g.quantity)));
            avgFirstPeriod->setAsFloat(double(g.firstPeriod) / double(g.quantity));
            if (g.period != 0) avgPeriod->setAsFloat(double(g.period) / double(g.quantity));
        }
        result->Post();
    }
    result->First();
}

void TFrameChannelStockSumY::AfterBuild() {
    SetChart({u"门店"_s, u"往来单位"_s, u"商品类别"_s, u"商品品牌"_s, u"商品全称"_s, u"商品型号"_s,
              u"商品规格"_s, u"商品子类别"_s},
             {u"数量"_s, u"成本金额"_s, u"考核金额"_s}, u"NodeName"_s, u"SumQuantity"_s);
}
