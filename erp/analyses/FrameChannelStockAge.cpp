#include "erp/analyses/FrameChannelStockAge.h"

#include "erp/workspace/StockFields.h"
#include "platform/base/Currency.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "toolkit/FrameCustomChart.h"

#include <QHash>

#include <array>
#include <vector>

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

constexpr int Bands = 7;
const char16_t* const BandLabels[Bands] = {
    u"库存数量|0-30天",    u"库存数量|31-60天",   u"库存数量|61-90天",    u"库存数量|91-120天",
    u"库存数量|121-150天", u"库存数量|151-180天", u"库存数量|181天及以上"};

const QStringList Described = {u"ProductType"_s,  u"ProductSubType"_s, u"ProductBrand"_s, u"ProductCode"_s,
                               u"ProductEquip"_s, u"ProductName"_s,    u"ProductUnit"_s};

struct TProduct {
    QString name;
    QStringList names;
    std::array<int64_t, Bands> bands{};
    std::array<bool, Bands> filled{};
    int64_t periodSum = 0;
};

} // namespace

TFrameChannelStockAge::TFrameChannelStockAge(QWidget* Owner)
    : TFrameChannelStockPage(Owner, {.Key = u"渠道库龄"_s,
                                     .ModuleName = u"渠道库存"_s,
                                     .GroupFields = u"ProductType,ProductBrand"_s,
                                     .SortFields = u"ShopProductName Asc"_s,
                                     .SumFields = u"Age1;Age2;Age3;Age4;Age5;Age6;Age7"_s,
                                     .Commands = rcSort | rcExport,
                                     .UserQuery = true,
                                     .KeepFieldsOrder = false}) {
    const char16_t* days = u"##,###,###,##0.0 天";
    DeclareResult({Text(u"ProductType", u"商品类别", 30),
                   Text(u"ProductSubType", u"商品子类别", 30),
                   Text(u"ShopProductName", u"商品全称", 100),
                   {u"PeriodAvg", u"渠道平均库龄", ftFloat, 0, 0, days},
                   {u"Age1", BandLabels[0], ftInteger},
                   {u"Age2", BandLabels[1], ftInteger},
                   {u"Age3", BandLabels[2], ftInteger},
                   {u"Age4", BandLabels[3], ftInteger},
                   {u"Age5", BandLabels[4], ftInteger},
                   {u"Age6", BandLabels[5], ftInteger},
                   {u"Age7", BandLabels[6], ftInteger},
                   Int(u"AgeSum", u"库存数量|合计"),
                   {u"PeriodSum", u"", ftInteger, 0, fsHidden},
                   Text(u"ProductName", u"商品型号", 60, fsHidden),
                   Text(u"ProductBrand", u"商品品牌", 30, fsHidden),
                   Text(u"ProductEquip", u"商品规格", 60, fsHidden),
                   Text(u"ProductCode", u"商品编码", 30),
                   Text(u"ProductUnit", u"单位", 10)},
                  {u"ProductType", u"ProductBrand", u"ShopProductName", u"PeriodAvg", u"Age1", u"Age2",
                   u"Age3", u"Age4", u"Age5", u"Age6", u"Age7", u"AgeSum", u"ProductCode", u"ProductName",
                   u"ProductEquip", u"ProductUnit", u"ProductSubType"});
    CdsResult()->FieldByName(u"ProductCode"_s)->setAlignment(taCenter);
    m_cdsChart =
        DeclareDataSet(this, u"CdsChart"_s, {Text(u"Period", u"库龄周期", 20), Int(u"Quantity", u"数量")});
}

int TFrameChannelStockAge::BandOf(int64_t Days) {
    if (Days >= 181) return 6;
    if (Days >= 151) return 5;
    if (Days >= 121) return 4;
    if (Days >= 91) return 3;
    if (Days >= 61) return 2;
    if (Days < 31) return 0;
    return 1;
}

void TFrameChannelStockAge::InnerBuildResult() {
    TClientDataSet records;
    records.CloneCursor(Records(), true);
    std::vector<TField*> described;
    for (const QString& n : Described)
        described.push_back(records.FieldByName(n));
    TField* product = records.FieldByName(u"ShopProductName"_s);
    TField* quantity = records.FieldByName(u"InRemainQuantity"_s);
    TField* inDate = records.FieldByName(u"InBillDate"_s);
    QHash<QString, int> keys;
    std::vector<TProduct> products;
    for (records.First(); !records.Eof(); records.Next()) {
        const QString name = product->AsString();
        auto k = keys.constFind(name);
        if (k == keys.constEnd()) {
            k = keys.insert(name, int(products.size()));
            TProduct& p = products.emplace_back();
            p.name = name;
            for (const TField* f : described)
                p.names << f->AsString();
        }
        TProduct& p = products[size_t(*k)];
        const int64_t days = AgeOf(inDate);
        const int64_t q = quantity->AsInteger();
        p.periodSum += days * q;
        const int b = BandOf(days);
        p.bands[size_t(b)] += q;
        p.filled[size_t(b)] = true;
    }

    RestartResult();
    TClientDataSet* result = CdsResult();
    TField* name = result->FieldByName(u"ShopProductName"_s);
    std::vector<TField*> named;
    for (const QString& n : Described)
        named.push_back(result->FieldByName(n));
    std::array<TField*, Bands> bandFields;
    for (int b = 0; b < Bands; ++b)
        bandFields[size_t(b)] = result->FieldByName(u"Age"_s + QString::number(b + 1));
    TField* sum = result->FieldByName(u"AgeSum"_s);
    TField* periodSum = result->FieldByName(u"PeriodSum"_s);
    TField* periodAvg = result->FieldByName(u"PeriodAvg"_s);
    std::array<int64_t, Bands> totals{};
    {
        const TQuietScope quiet(result);
        for (const TProduct& p : products) {
            result->Append();
            name->setAsString(p.name);
            for (size_t i = 0; i < named.size(); ++i)
                if (!p.names[qsizetype(i)].isEmpty()) named[i]->setAsString(p.names[qsizetype(i)]);
            int64_t all = 0;
            for (size_t b = 0; b < size_t(Bands); ++b) {
                if (p.filled[b]) bandFields[b]->setAsInteger(int(p.bands[b]));
                all += p.bands[b];
                totals[b] += p.bands[b];
            }
            sum->setAsInteger(int(all));
            periodSum->setAsInteger(int(p.periodSum));
            // To one decimal, halves to even.
            if (all != 0) periodAvg->setAsFloat(double(DivRoundHalfEven(p.periodSum * 10, all)) / 10.0);
            result->Post();
        }
    }
    result->First();

    if (m_cdsChart->Active()) m_cdsChart->Close();
    m_cdsChart->CreateDataSet();
    m_cdsChart->setLogChanges(false);
    for (int b = 0; b < Bands; ++b) {
        m_cdsChart->Append();
        m_cdsChart->FieldByName(u"Period"_s)->setAsString(QString::fromUtf16(BandLabels[b]));
        m_cdsChart->FieldByName(u"Quantity"_s)->setAsInteger(int(totals[size_t(b)]));
        m_cdsChart->Post();
    }
    m_cdsChart->First();
}

void TFrameChannelStockAge::AfterBuild() {
    TFrameCustomChart* chart = Chart();
    chart->setMaxLabelLength(10);
    chart->setDataset(m_cdsChart);
    chart->setChartType(u"饼型图"_s);
    chart->setXFieldName(u"Period"_s);
    chart->setYFieldName(u"Quantity"_s);
    chart->Calculate();
}
