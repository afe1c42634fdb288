#include "erp/analyses/FrameChannelStockSumX.h"

#include "platform/base/Currency.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "toolkit/SumDBGrid.h"

#include <QCollator>
#include <QHash>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const char16_t* MoneyShown = u"###,###,###,##0.00";
const char16_t* MoneyEdit = u"###########0.00";

const QStringList Described = {u"ProductType"_s,  u"ProductBrand"_s, u"ProductCode"_s,   u"ProductName"_s,
                               u"ProductEquip"_s, u"ProductUnit"_s,  u"ProductSubType"_s};

struct TProduct {
    QString name;
    QStringList names; // of Described
    std::vector<int64_t> cells;
    std::vector<bool> filled;
    int64_t quantity = 0, firstIn = 0, in = 0;
};

} // namespace

TFrameChannelStockSumX::TFrameChannelStockSumX(QWidget* Owner)
    : TFrameChannelStockPage(Owner, {.Key = u"渠道库存横向汇总"_s,
                                     .ModuleName = u"渠道库存"_s,
                                     .GroupFields = u"ProductType;ProductBrand"_s,
                                     .SortFields = u"ProductType,ShopProductName"_s,
                                     .Commands = rcRefresh | rcExport,
                                     .KeepFieldsOrder = false,
                                     .CostFields = {u"AvgFirstInPrice"_s, u"SumFirstInTotal"_s},
                                     .AssessFields = {u"AvgInPrice"_s, u"SumInTotal"_s}}) {}

void TFrameChannelStockSumX::InnerBuildResult() {
    TClientDataSet records;
    records.CloneCursor(Records(), true);
    std::vector<TField*> described;
    for (const QString& n : Described)
        described.push_back(records.FieldByName(n));
    TField* node = records.FieldByName(u"NodeName"_s);
    TField* partner = records.FieldByName(u"PartnerName"_s);
    TField* product = records.FieldByName(u"ShopProductName"_s);
    TField* quantity = records.FieldByName(u"InRemainQuantity"_s);
    TField* firstIn = records.FieldByName(u"FirstInRemainTotal"_s);
    TField* in = records.FieldByName(u"InRemainTotal"_s);
    // A column per shop and customer, names told apart without regard to case, numbered in order
    // of appearance.
    QHash<QString, int> columns;
    QStringList labels;
    QHash<QString, int> products;
    std::vector<TProduct> rows;
    for (records.First(); !records.Eof(); records.Next()) {
        const QString label = node->AsString() + u'|' + partner->AsString();
        auto column = columns.constFind(label.toCaseFolded());
        if (column == columns.constEnd()) {
            column = columns.insert(label.toCaseFolded(), int(labels.size()));
            labels << label;
        }
        const QString name = product->AsString();
        auto r = products.constFind(name);
        if (r == products.constEnd()) {
            r = products.insert(name, int(rows.size()));
            TProduct& p = rows.emplace_back();
            p.name = name;
            for (const TField* f : described)
                p.names << f->AsString();
        }
        TProduct& p = rows[size_t(*r)];
        const size_t c = size_t(*column);
        if (p.cells.size() <= c) {
            p.cells.resize(c + 1, 0);
            p.filled.resize(c + 1, false);
        }
        const int64_t q = quantity->AsInteger();
        p.cells[c] += q;
        p.filled[c] = true;
        p.quantity += q;
        p.firstIn += firstIn->AsCurrency().raw();
        p.in += in->AsCurrency().raw();
    }
    std::vector<int> order(size_t(labels.size()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return collator.compare(labels[a], labels[b]) < 0; });

    TClientDataSet* result = CdsResult();
    if (result->Active()) result->Close();
    result->setFilter(QString());
    result->setFiltered(false);
    result->setIndexFieldNames(QString());
    result->IndexDefs()->Clear();
    result->FieldDefs()->Clear();
    TFieldDefs* defs = result->FieldDefs();
    defs->Add(u"ProductType"_s, ftWideString, 30);
    defs->Add(u"ProductBrand"_s, ftWideString, 30);
    defs->Add(u"ShopProductName"_s, ftWideString, 100);
    defs->Add(u"SumQuantity"_s, ftInteger);
    for (const int c : order)
        defs->Add(u"Partner"_s + QString::number(c), ftInteger);
    for (const char16_t* n : {u"AvgFirstInPrice", u"AvgInPrice", u"SumFirstInTotal", u"SumInTotal"})
        defs->Add(QString::fromUtf16(n), ftCurrency);
    defs->Add(u"ProductCode"_s, ftWideString, 30);
    defs->Add(u"ProductName"_s, ftWideString, 60);
    defs->Add(u"ProductEquip"_s, ftWideString, 60);
    defs->Add(u"ProductUnit"_s, ftWideString, 10);
    defs->Add(u"ProductSubType"_s, ftWideString, 30);
    result->CreateDataSet();
    result->setLogChanges(false);
    const std::pair<const char16_t*, const char16_t*> labelled[] = {
        {u"ProductType", u"商品类别"},       {u"ProductBrand", u"商品品牌"},
        {u"ShopProductName", u"商品全称"},   {u"SumQuantity", u"合计"},
        {u"AvgFirstInPrice", u"平均成本价"}, {u"AvgInPrice", u"平均考核价"},
        {u"SumFirstInTotal", u"成本金额"},   {u"SumInTotal", u"考核金额"},
        {u"ProductCode", u"商品编码"},       {u"ProductName", u"商品型号"},
        {u"ProductEquip", u"商品规格"},      {u"ProductUnit", u"单位"},
        {u"ProductSubType", u"商品子类别"}};
    for (const auto& [name, label] : labelled)
        result->FieldByName(QString::fromUtf16(name))->setDisplayLabel(QString::fromUtf16(label));
    for (const char16_t* n : {u"AvgFirstInPrice", u"AvgInPrice", u"SumFirstInTotal", u"SumInTotal"}) {
        TField* f = result->FieldByName(QString::fromUtf16(n));
        f->setDisplayFormat(QString::fromUtf16(MoneyShown));
        f->setEditFormat(QString::fromUtf16(MoneyEdit));
    }
    result->FieldByName(u"ProductCode"_s)->setAlignment(taCenter);
    std::vector<TField*> cellFields(size_t(labels.size()));
    for (size_t c = 0; c < cellFields.size(); ++c) {
        cellFields[c] = result->FieldByName(u"Partner"_s + QString::number(c));
        cellFields[c]->setDisplayLabel(labels[qsizetype(c)]);
    }

    TField* name = result->FieldByName(u"ShopProductName"_s);
    std::vector<TField*> named;
    for (const QString& n : Described)
        named.push_back(result->FieldByName(n));
    TField* sumQuantity = result->FieldByName(u"SumQuantity"_s);
    TField* sumFirstIn = result->FieldByName(u"SumFirstInTotal"_s);
    TField* sumIn = result->FieldByName(u"SumInTotal"_s);
    TField* avgFirstIn = result->FieldByName(u"AvgFirstInPrice"_s);
    TField* avgIn = result->FieldByName(u"AvgInPrice"_s);
    const TQuietScope quiet(result);
    for (const TProduct& p : rows) {
        result->Append();
        name->setAsString(p.name);
        for (size_t i = 0; i < named.size(); ++i)
            if (!p.names[qsizetype(i)].isEmpty()) named[i]->setAsString(p.names[qsizetype(i)]);
        for (size_t c = 0; c < p.cells.size(); ++c)
            if (p.filled[c]) cellFields[c]->setAsInteger(int(p.cells[c]));
        sumQuantity->setAsInteger(int(p.quantity));
        sumFirstIn->setAsCurrency(Currency::fromRaw(p.firstIn));
        sumIn->setAsCurrency(Currency::fromRaw(p.in));
        if (p.quantity != 0) {
            avgFirstIn->setAsCurrency(Currency::fromRaw(DivRoundHalfEven(p.firstIn, p.quantity)));
            avgIn->setAsCurrency(Currency::fromRaw(DivRoundHalfEven(p.in, p.quantity)));
        }
        result->Post();
    }
    result->First();
}

void TFrameChannelStockSumX::AfterBuild() {
    // Every quantity column is summed, then the two amounts.
    QStringList sums;
    for (const TField* f : *CdsResult()->Fields())
        if (f->DataType() == ftInteger) sums << f->FieldName();
    sums << u"SumFirstInTotal"_s << u"SumInTotal"_s;
    Grid()->setSumFields(sums.join(u';'));
    SetChart({u"商品类别"_s, u"商品品牌"_s, u"商品全称"_s, u"商品型号"_s, u"商品规格"_s, u"商品子类别"_s},
             {u"合计"_s}, u"ProductBrand"_s, u"SumQuantity"_s);
}
