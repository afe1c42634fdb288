#include "erp/reports/FrameStockSumX.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "erp/reports/TextKeys.h"
#include "erp/workspace/DmStock.h"
#include "platform/base/Currency.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldValueReader.h"
#include "toolkit/SumDBGrid.h"

#include <QCollator>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const char16_t* Money = u"###,###,###,##0.00";
const char16_t* MoneyEdit = u"###########0.00";

const QStringList Described = {u"ProductType"_s,  u"ProductBrand"_s, u"ProductCode"_s,   u"ProductName"_s,
                               u"ProductEquip"_s, u"ProductUnit"_s,  u"ProductSubType"_s};

struct TProduct {
    QString name;
    QStringList names;          // of Described
    std::vector<int64_t> cells; // by column in order of appearance
    std::vector<bool> filled;
    int64_t quantity = 0, firstIn = 0, in = 0;
};

} // namespace

TFrameStockSumX::TFrameStockSumX(QWidget* Owner)
    : TFrameStockPage(Owner, {.Key = u"库存横向汇总"_s,
                              .ModuleName = u"实时库存"_s,
                              .GroupFields = u"ProductType;ProductBrand"_s,
                              .SortFields = u"ProductType,ShopProductName"_s,
                              .Commands = rcRefresh | rcExport,
                              .KeepFieldsOrder = false,
                              .CostFields = {u"AvgFirstInPrice"_s, u"SumFirstInTotal"_s},
                              .AssessFields = {u"AvgInPrice"_s, u"SumInTotal"_s}}) {}

void TFrameStockSumX::InnerBuildResult() {
    Pivot(DmStock(), CdsResult());
}

void TFrameStockSumX::Pivot(TDmStock* Stock, TClientDataSet* Result) {
    // One pass per set: the column of each batch's shop and depot, the row of its product.
    TTextKeys<2> columns;
    std::vector<std::pair<QString, QString>> columnNames; // shop, depot (or "在途")
    TTextKeys<1> products;
    std::vector<TProduct> rows;
    QString b0, b1, b2;
    const QString transit = u"在途"_s;
    const auto walk = [&](TClientDataSet* ds, const QString& quantityName, const QString& firstInName,
                          const QString& inName, bool inTransit) {
        std::vector<std::unique_ptr<TFieldValueReader>> described;
        for (const QString& n : Described)
            described.push_back(std::make_unique<TFieldValueReader>(ds->FieldByName(n)));
        TFieldValueReader node(ds->FieldByName(u"NodeName"_s)),
            product(ds->FieldByName(u"ShopProductName"_s)), quantity(ds->FieldByName(quantityName)),
            firstIn(ds->FieldByName(firstInName)), in(ds->FieldByName(inName));
        std::unique_ptr<TFieldValueReader> depot;
        if (!inTransit) depot = std::make_unique<TFieldValueReader>(ds->FieldByName(u"DepotName"_s));
        std::vector<TFieldValueReader*> readers = {&node, &product, &quantity, &firstIn, &in};
        if (depot) readers.push_back(depot.get());
        for (const auto& r : described)
            readers.push_back(r.get());
        TFieldValueReader::ForEachShownRowInline(ds, readers, [&] {
            const QStringView shop = node.Text(b0);
            const QStringView where = inTransit ? QStringView(transit) : depot->Text(b1);
            const int column = columns.Add({shop, where});
            if (column == int(columnNames.size()))
                columnNames.emplace_back(shop.toString(), where.toString());
            const QStringView name = product.Text(b2);
            const int r = products.Add({name});
            if (r == int(rows.size())) {
                TProduct& p = rows.emplace_back();
                p.name = name.toString();
                for (const auto& d : described)
                    p.names << (d->IsNull() ? QString() : d->AsString());
            }
            TProduct& p = rows[size_t(r)];
            if (p.cells.size() <= size_t(column)) {
                p.cells.resize(size_t(column) + 1, 0);
                p.filled.resize(size_t(column) + 1, false);
            }
            const int64_t q = quantity.IsNull() ? 0 : quantity.Integer();
            p.cells[size_t(column)] += q;
            p.filled[size_t(column)] = true;
            p.quantity += q;
            p.firstIn += firstIn.CurrencyRaw();
            p.in += in.CurrencyRaw();
        });
    };
    walk(Stock->CdsIn(), u"InRemainQuantity"_s, u"FirstInRemainTotal"_s, u"InRemainTotal"_s, false);
    walk(Stock->CdsOnWay(), u"OnWayQuantity"_s, u"FirstInTotal"_s, u"OnwayTotal"_s, true);

    // Columns by "shop|depot" in the locale's order without regard to case, then each shop's
    // transit column carried behind its depots.
    std::vector<int> order(columnNames.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QString> labels;
    for (const auto& [shop, where] : columnNames)
        labels.push_back(shop + u'|' + where);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return collator.compare(labels[size_t(a)], labels[size_t(b)]) < 0;
    });
    for (size_t i = 1; i < order.size(); ++i) {
        const auto& before = columnNames[size_t(order[i - 1])];
        if (before.second == transit && columnNames[size_t(order[i])].first == before.first)
            std::swap(order[i - 1], order[i]);
    }

    if (Result->Active()) Result->Close();
    Result->setFilter(QString());
    Result->setFiltered(false);
    Result->setIndexFieldNames(QString());
    Result->IndexDefs()->Clear();
    Result->FieldDefs()->Clear();
    TFieldDefs* defs = Result->FieldDefs();
    defs->Add(u"ProductType"_s, ftWideString, 30);
    defs->Add(u"ProductBrand"_s, ftWideString, 30);
    defs->Add(u"ShopProductName"_s, ftWideString, 100);
    defs->Add(u"SumQuantity"_s, ftInteger);
    for (size_t i = 0; i < order.size(); ++i)
        defs->Add(u"Depot"_s + QString::number(order[i]), ftInteger);
    for (const char16_t* n : {u"AvgFirstInPrice", u"AvgInPrice", u"SumFirstInTotal", u"SumInTotal"})
        defs->Add(QString::fromUtf16(n), ftCurrency);
    defs->Add(u"ProductCode"_s, ftWideString, 30);
    defs->Add(u"ProductName"_s, ftWideString, 60);
    defs->Add(u"ProductEquip"_s, ftWideString, 60);
    defs->Add(u"ProductUnit"_s, ftWideString, 10);
    defs->Add(u"ProductSubType"_s, ftWideString, 30);
    Result->CreateDataSet();
    Result->setLogChanges(false);
    const struct {
        const char16_t* name;
        const char16_t* label;
    } labelled[] = {{u"ProductType", u"商品类别"},       {u"ProductBrand", u"商品品牌"},
                    {u"ShopProductName", u"商品全称"},   {u"SumQuantity", u"合计"},
                    {u"AvgFirstInPrice", u"平均成本价"}, {u"AvgInPrice", u"平均考核价"},
                    {u"SumFirstInTotal", u"成本金额"},   {u"SumInTotal", u"考核金额"},
                    {u"ProductCode", u"商品编码"},       {u"ProductName", u"商品型号"},
                    {u"ProductEquip", u"商品规格"},      {u"ProductUnit", u"单位"},
                    {u"ProductSubType", u"商品子类别"}};
    for (const auto& l : labelled)
        Result->FieldByName(QString::fromUtf16(l.name))->setDisplayLabel(QString::fromUtf16(l.label));
    for (const char16_t* n : {u"AvgFirstInPrice", u"AvgInPrice", u"SumFirstInTotal", u"SumInTotal"}) {
        TField* f = Result->FieldByName(QString::fromUtf16(n));
        f->setDisplayFormat(QString::fromUtf16(Money));
        f->setEditFormat(QString::fromUtf16(MoneyEdit));
    }
    Result->FieldByName(u"ProductCode"_s)->setAlignment(taCenter);
    std::vector<TField*> cellFields(columnNames.size());
    for (size_t i = 0; i < order.size(); ++i) {
        TField* f = Result->FieldByName(u"Depot"_s + QString::number(order[i]));
        f->setDisplayLabel(labels[size_t(order[i])]);
        cellFields[size_t(order[i])] = f;
    }

    Result->DisableControls();
    struct TControlsBack {
        TClientDataSet* rows;
        ~TControlsBack() { rows->EnableControls(); }
    } controlsBack{Result};
    TField* name = Result->FieldByName(u"ShopProductName"_s);
    std::vector<TField*> named;
    for (const QString& n : Described)
        named.push_back(Result->FieldByName(n));
    TField* quantity = Result->FieldByName(u"SumQuantity"_s);
    TField* firstIn = Result->FieldByName(u"SumFirstInTotal"_s);
    TField* in = Result->FieldByName(u"SumInTotal"_s);
    TField* avgFirstIn = Result->FieldByName(u"AvgFirstInPrice"_s);
    TField* avgIn = Result->FieldByName(u"AvgInPrice"_s);
    for (const TProduct& p : rows) {
        Result->Append();
        name->setAsString(p.name);
        for (size_t i = 0; i < named.size(); ++i)
            if (!p.names[qsizetype(i)].isEmpty()) named[i]->setAsString(p.names[qsizetype(i)]);
        // Cells without a batch stay empty.
        for (size_t c = 0; c < p.cells.size(); ++c)
            if (p.filled[c]) cellFields[c]->setAsInteger(int(p.cells[c]));
        quantity->setAsInteger(int(p.quantity));
        firstIn->setAsCurrency(Currency::fromRaw(p.firstIn));
        in->setAsCurrency(Currency::fromRaw(p.in));
        if (p.quantity != 0) {
            avgFirstIn->setAsCurrency(Currency::fromRaw(DivRoundHalfEven(p.firstIn, p.quantity)));
            avgIn->setAsCurrency(Currency::fromRaw(DivRoundHalfEven(p.in, p.quantity)));
        }
        Result->Post();
    }
    Result->First();
}

void TFrameStockSumX::AfterBuild() {
    // The cross table's integer columns are summed, then the two amounts.
    QStringList sums;
    for (const TField* f : *CdsResult()->Fields())
        if (f->DataType() == ftInteger) sums << f->FieldName();
    sums << u"SumFirstInTotal"_s << u"SumInTotal"_s;
    Grid()->setSumFields(sums.join(u';'));
    SetChart({u"商品类别"_s, u"商品品牌"_s, u"商品全称"_s, u"商品型号"_s, u"商品规格"_s, u"商品子类别"_s},
             {u"合计"_s}, u"ProductBrand"_s, u"SumQuantity"_s);
}
