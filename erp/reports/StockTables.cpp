/*
 * Writes product stock sums into data sets for display, in two layouts. WriteCross rebuilds the
 * result's structure on every call, since its quantity columns depend on Order; WriteSums appends
 * to a result whose fields the caller has already created. Both hand quantity and amounts to
 * TAmounts and match texts to fields by position, so the names in a row must follow the order of
 * the list of field names. Amounts arrive as raw Currency integers.
 */
#include "erp/reports/StockTables.h"

#include "platform/base/Currency.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

namespace stock_tables {

namespace {

const char16_t* StockMoneyEdit = u"###########0.00";

// Every row's total, amounts and average prices (no quantity, no average).
class TAmounts {
public:
    // Looks the fields up once for all rows, so the result must be open with these five fields,
    // and stay so while the object is used.
    explicit TAmounts(TClientDataSet* Result)
        : m_quantity(Result->FieldByName(u"SumQuantity"_s)),
          m_firstIn(Result->FieldByName(u"SumFirstInTotal"_s)), m_in(Result->FieldByName(u"SumInTotal"_s)),
          m_avgFirstIn(Result->FieldByName(u"AvgFirstInPrice"_s)),
          m_avgIn(Result->FieldByName(u"AvgInPrice"_s)) {}
    // Dividing a raw amount by a plain count keeps the Currency scale. Halves go to the even
    // neighbour: raw 5 over 2 pieces gives 2, raw 7 over 2 gives 4.
    void Write(int64_t Quantity, int64_t FirstIn, int64_t In) const {
        m_quantity->setAsInteger(int(Quantity));
        m_firstIn->setAsCurrency(Currency::fromRaw(FirstIn));
        m_in->setAsCurrency(Currency::fromRaw(In));
        if (Quantity == 0) return;
        m_avgFirstIn->setAsCurrency(Currency::fromRaw(DivRoundHalfEven(FirstIn, Quantity)));
        m_avgIn->setAsCurrency(Currency::fromRaw(DivRoundHalfEven(In, Quantity)));
    }

private:
    TField *m_quantity, *m_firstIn, *m_in, *m_avgFirstIn, *m_avgIn;
};

} // namespace

// TCrossProduct::names must hold its texts in this order, as WriteCross pairs them by index.
const QStringList& CrossDescribed() {
    static const QStringList described = {u"ProductType"_s,   u"ProductBrand"_s, u"ProductCode"_s,
                                          u"ProductName"_s,   u"ProductEquip"_s, u"ProductUnit"_s,
                                          u"ProductSubType"_s};
    return described;
}

// Order lists the column numbers in the order their fields are defined; Labels and each product's
// cells are indexed by the number itself. With Order 2, 0 and prefix Q, the fields are Q2 and Q0,
// labelled Labels[2] and Labels[0].
void WriteCross(TClientDataSet* Result, const std::vector<TCrossProduct>& Products, const QStringList& Labels,
                const std::vector<int>& Order, const QString& Prefix) {
    // Filter and index may name columns of the previous layout, so they go before the fields are
    // defined anew.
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
    for (const int c : Order)
        defs->Add(Prefix + QString::number(c), ftInteger);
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
        f->setDisplayFormat(QString::fromUtf16(MoneyDisplayFormat));
        f->setEditFormat(QString::fromUtf16(StockMoneyEdit));
    }
    Result->FieldByName(u"ProductCode"_s)->setAlignment(taCenter);
    // Columns missing from Order keep a null pointer here. A product may therefore mark a cell as
    // filled only if its column is in Order, and every number in Order must be below the count of
    // Labels.
    std::vector<TField*> cellFields(size_t(Labels.size()));
    for (const int c : Order) {
        TField* f = Result->FieldByName(Prefix + QString::number(c));
        f->setDisplayLabel(Labels[c]);
        cellFields[size_t(c)] = f;
    }

    {
        const TQuietScope quiet(Result);
        TField* name = Result->FieldByName(u"ShopProductName"_s);
        std::vector<TField*> named;
        for (const QString& n : CrossDescribed())
            named.push_back(Result->FieldByName(n));
        const TAmounts amounts(Result);
        for (const TCrossProduct& p : Products) {
            Result->Append();
            name->setAsString(p.name);
            for (size_t i = 0; i < named.size(); ++i)
                if (!p.names[qsizetype(i)].isEmpty()) named[i]->setAsString(p.names[qsizetype(i)]);
            for (size_t c = 0; c < p.cells.size(); ++c)
                if (p.filled[c]) cellFields[c]->setAsInteger(int(p.cells[c]));
            amounts.Write(p.quantity, p.firstIn, p.in);
            Result->Post();
        }
    }
    Result->First();
}

// Nothing is cleared first: rows already in the result stay, and the new ones are added to them.
void WriteSums(TClientDataSet* Result, const std::vector<TSumRow>& Rows, const QStringList& Named) {
    {
        const TQuietScope quiet(Result);
        std::vector<TField*> named;
        for (const QString& n : Named)
            named.push_back(Result->FieldByName(n));
        const TAmounts amounts(Result);
        TField* firstPeriod = Result->FieldByName(u"SumFirstPeriod"_s);
        TField* period = Result->FieldByName(u"SumPeriod"_s);
        TField* avgFirstPeriod = Result->FieldByName(u"AvgFirstPeriod"_s);
        TField* avgPeriod = Result->FieldByName(u"AvgPeriod"_s);
        // FindField, not FieldByName, because a result may do without this column; the value is
        // then dropped.
        TField* low = Result->FindField(u"LowQuantity"_s);
        for (const TSumRow& g : Rows) {
            Result->Append();
            for (size_t i = 0; i < named.size(); ++i)
                if (!g.names[qsizetype(i)].isEmpty()) named[i]->setAsString(g.names[qsizetype(i)]);
            amounts.Write(g.quantity, g.firstIn, g.in);
            firstPeriod->setAsInteger(int(g.firstPeriod));
            period->setAsInteger(int(g.period));
            // Without quantity there is no average. A first period sum of 90 over a quantity of 4
            // gives 22.5. A period sum of 0 leaves AvgPeriod null, while a first period sum of 0
            // is written as 0.
            if (g.quantity != 0) {
                avgFirstPeriod->setAsFloat(double(g.firstPeriod) / double(g.quantity));
                if (g.period != 0) avgPeriod->setAsFloat(double(g.period) / double(g.quantity));
            }
            if (g.low && low) low->setAsInteger(*g.low);
            Result->Post();
        }
    }
    Result->First();
}

} // namespace stock_tables
