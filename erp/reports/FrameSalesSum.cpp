/*
 * Condenses the sales lines into one row per product code, with quantity and amounts kept apart
 * for batch sales, batch returns, retail sales and retail returns, plus net totals and profit
 * rates. SetDmSales starts the build, and InnerBuildResult passes the module's rows and the result
 * to SumLines, which does all the arithmetic. SumLines first adds everything up in memory as
 * integers and writes the result rows afterwards. The column names declared in the constructor
 * must match those SumLines puts together from KindPrefix.
 */
#include "erp/reports/FrameSalesSum.h"

#include "erp/reports/DmSales.h"
#include "platform/base/Currency.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/FieldValueReader.h"
#include "toolkit/SumDBGrid.h"

#include <QHash>

#include <array>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const char16_t* SalesMoneyEdit = u"############0.00";

// The kinds of bill a product's amounts are kept apart by, in column order.
enum TKind { KBatch, KBatchRtn, KRetail, KRetailRtn, KKinds };
// Indexed by TKind, so both must keep the same order. A prefix and a suffix make a column name:
// "BatchRtn" and "InTotal" give BatchRtnInTotal.
const char16_t* const KindPrefix[KKinds] = {u"Batch", u"BatchRtn", u"Retail", u"RetailRtn"};

// The result is an index into the arrays of TProductSums. -1 marks a bill type that is not summed,
// and it must be checked before indexing.
int KindOf(QStringView BillType) {
    if (BillType == u"批发出库单") return KBatch;
    if (BillType == u"零售出库单") return KRetail;
    if (BillType == u"批发退货入库单") return KBatchRtn;
    if (BillType == u"零售退货入库单") return KRetailRtn;
    return -1;
}

// One product's sums: quantity and the three amounts per kind, in ten-thousandths.
struct TProductSums {
    QString code;       // the key of the product's entry in the hash (its text stays put)
    QStringList names;  // of the product's first line
    unsigned kinds = 0; // the kinds that had a line
    // Amounts are raw currency values, so 12.50 is held as 125000, while quantity is a plain
    // count. The braces start every sum at zero.
    std::array<int64_t, KKinds> quantity{}, firstIn{}, in{}, out{};
};

// Products by their code, looked up by the line's text without a copy of it.
struct TCodeHash {
    // Equal text gives an equal hash wherever the view points. That lets a view on the current
    // line's text find an entry whose key is a view on a stored code.
    size_t operator()(std::u16string_view v) const {
        return qHash(QStringView(v.data(), qsizetype(v.size())));
    }
};

} // namespace

// The cost and assessed lists also name the totals, profits and rates derived from each price, not
// just the amounts per kind. An added column of that sort needs an entry there as well.
TFrameSalesSum::TFrameSalesSum(QWidget* Owner)
    : TFrameReportPage(
          Owner, {.Key = u"销售报表汇总"_s,
                  .ModuleName = u"销售报表"_s,
                  .GroupFields = u"ProductType;ProductBrand"_s,
                  .SortFields = u"ProductType,ShopProductName"_s,
                  .Commands = rcExport,
                  .CostFields = {u"BatchFirstInTotal"_s, u"BatchRtnFirstInTotal"_s, u"RetailFirstInTotal"_s,
                                 u"RetailRtnFirstInTotal"_s, u"SumFirstInTotal"_s, u"SumFirstInProfitTotal"_s,
                                 u"FirstInProfitRate"_s},
                  .AssessFields = {u"BatchInTotal"_s, u"BatchRtnInTotal"_s, u"RetailInTotal"_s,
                                   u"RetailRtnInTotal"_s, u"SumInTotal"_s, u"SumInProfitTotal"_s,
                                   u"InProfitRate"_s}}) {
    const auto amount = [](const char16_t* name, const char16_t* label) {
        return TFieldSpec{name, label, ftCurrency, 0, 0, MoneyDisplayFormat, SalesMoneyEdit};
    };
    const auto count = [](const char16_t* name, const char16_t* label) {
        return TFieldSpec{name, label, ftInteger};
    };
    DeclareResult({{u"ProductType", u"商品类别", ftWideString, 30},
                   {u"ProductSubType", u"商品子类别", ftWideString, 30},
                   {u"ShopProductName", u"商品全称", ftWideString, 100},
                   {u"ProductBrand", u"商品品牌", ftWideString, 30},
                   {u"ProductName", u"商品名称", ftWideString, 60},
                   {u"ProductCode", u"商品编码", ftWideString, 30, fsHidden},
                   {u"ProductEquip", u"商品规格", ftWideString, 60},
                   {u"ProductUnit", u"单位", ftWideString, 10},
                   count(u"BatchQuantity", u"批发|数量"),
                   amount(u"BatchFirstInTotal", u"批发|成本金额"),
                   amount(u"BatchInTotal", u"批发|考核金额"),
                   amount(u"BatchOutTotal", u"批发|销售金额"),
                   count(u"BatchRtnQuantity", u"批发退货|数量"),
                   amount(u"BatchRtnFirstInTotal", u"批发退货|成本金额"),
                   amount(u"BatchRtnInTotal", u"批发退货|考核金额"),
                   amount(u"BatchRtnOutTotal", u"批发退货|销售金额"),
                   count(u"RetailQuantity", u"零售|数量"),
                   amount(u"RetailFirstInTotal", u"零售|成本金额"),
                   amount(u"RetailInTotal", u"零售|考核金额"),
                   amount(u"RetailOutTotal", u"零售|销售金额"),
                   count(u"RetailRtnQuantity", u"零售退货|数量"),
                   amount(u"RetailRtnFirstInTotal", u"零售退货|成本金额"),
                   amount(u"RetailRtnInTotal", u"零售退货|考核金额"),
                   amount(u"RetailRtnOutTotal", u"零售退货|销售金额"),
                   amount(u"SumFirstInTotal", u"合计|成本金额"),
                   amount(u"SumInTotal", u"合计|考核金额"),
                   amount(u"SumOutTotal", u"合计|销售金额"),
                   amount(u"SumFirstInProfitTotal", u"合计|成本毛利金额"),
                   amount(u"SumInProfitTotal", u"合计|考核毛利金额"),
                   {u"FirstInProfitRate", u"成本毛利率", ftFloat, 0, 0, u"######0.00%"},
                   {u"InProfitRate", u"考核毛利率", ftFloat, 0, 0, u"######0.00%"}},
                  {u"ProductType",           u"ProductBrand",          u"ShopProductName",
                   u"BatchQuantity",         u"BatchFirstInTotal",     u"BatchInTotal",
                   u"BatchOutTotal",         u"BatchRtnQuantity",      u"BatchRtnFirstInTotal",
                   u"BatchRtnInTotal",       u"BatchRtnOutTotal",      u"RetailQuantity",
                   u"RetailFirstInTotal",    u"RetailInTotal",         u"RetailOutTotal",
                   u"RetailRtnQuantity",     u"RetailRtnFirstInTotal", u"RetailRtnInTotal",
                   u"RetailRtnOutTotal",     u"SumFirstInTotal",       u"SumInTotal",
                   u"SumFirstInProfitTotal", u"SumInProfitTotal",      u"FirstInProfitRate",
                   u"InProfitRate",          u"ProductCode",           u"ProductName",
                   u"ProductEquip",          u"ProductUnit",           u"ProductSubType"});
    // The margins of the sum line are those of the summed amounts.
    Grid()->setSumRatio(u"FirstInProfitRate"_s, u"SumFirstInProfitTotal"_s, u"SumOutTotal"_s);
    // Takes the ratio of the sums, not the sum or mean of the rates. Profits of 50 on 100 and 30
    // on 300 are 50% and 10%, and together 80 on 400, which is 20%.
    Grid()->setSumRatio(u"InProfitRate"_s, u"SumInProfitTotal"_s, u"SumOutTotal"_s);
}

// Stored first, since InnerBuildResult gets the rows from m_dmSales.
void TFrameSalesSum::SetDmSales(TDmSales* Module) {
    m_dmSales = Module;
    Build(Module);
}

void TFrameSalesSum::InnerBuildResult() {
    SumLines(m_dmSales->CdsSalesStock(), CdsResult());
}

// Works on nothing but the two datasets passed in: Lines is read, and Result is emptied and filled
// anew. Products appear in the order of their first line.
void TFrameSalesSum::SumLines(TClientDataSet* Lines, TClientDataSet* Result) {
    TClientDataSet* lines = Lines;
    TClientDataSet* result = Result;
    // Filled whole before whatever shows it looks again (a grid would otherwise follow every row).
    result->DisableControls();
    // The destructor switches the controls back on however the method ends, an exception included,
    // so the calls to disable and enable stay paired.
    struct TControlsBack {
        TClientDataSet* rows;
        ~TControlsBack() { rows->EnableControls(); }
    } controlsBack{result};
    // Closing and creating again discards the rows of an earlier build. The index is cleared so
    // that rows stay in the order they are appended.
    if (result->Active()) result->Close();
    result->setIndexFieldNames(QString());
    result->CreateDataSet();
    // The rows are computed here, so recording every append as a change would only cost time and
    // memory.
    result->setLogChanges(false);

    // One pass over the lines, each product found by its code in a hash; its names are copied
    // from its first line afterwards.
    const QStringList names = {u"ProductType"_s, u"ProductSubType"_s, u"ProductBrand"_s,
                               u"ProductName"_s, u"ProductEquip"_s,   u"ProductUnit"_s,
                               u"ProductCode"_s, u"ShopProductName"_s};
    // Each reader sits behind its own pointer, so its address stays the same while this vector
    // grows; the list of plain pointers below depends on that.
    std::vector<std::unique_ptr<TFieldValueReader>> nameReaders;
    for (const QString& n : names)
        nameReaders.push_back(std::make_unique<TFieldValueReader>(lines->FieldByName(n)));
    TFieldValueReader code(lines->FieldByName(u"ProductCode"_s)), type(lines->FieldByName(u"BillType"_s)),
        quantity(lines->FieldByName(u"Quantity"_s)), firstIn(lines->FieldByName(u"FirstInTotal"_s)),
        in(lines->FieldByName(u"InTotal"_s)), out(lines->FieldByName(u"OutTotal"_s));
    // Names the readers used inside the callback, for the walk over the rows. A reader added to
    // the callback belongs here too.
    std::vector<TFieldValueReader*> readers = {&code, &type, &quantity, &firstIn, &in, &out};
    for (const auto& r : nameReaders)
        readers.push_back(r.get());
    std::vector<TProductSums> products;
    // Maps a code to a position in products, not to an address, because the vector moves its
    // elements when it grows. The key views the text of p.code, and a QString keeps that text in
    // place when it is moved.
    std::unordered_map<std::u16string_view, int, TCodeHash> byCode;
    QString codeBuffer, typeBuffer, nameBuffer;
    TFieldValueReader::ForEachShownRowInline(lines, readers, [&] {
        const QStringView c = code.Text(codeBuffer);
        const std::u16string_view key(c.utf16(), size_t(c.size()));
        auto found = byCode.find(key);
        // First line of this product. The entry is made before the bill type is looked at, so a
        // product that has only other kinds of bill still gets a row with its names and no
        // figures.
        if (found == byCode.end()) {
            TProductSums& p = products.emplace_back();
            // The product needs its own copy of the code, since the map's key must outlive the
            // current line.
            p.code = c.toString();
            for (const auto& r : nameReaders)
                p.names << (r->IsNull() ? QString() : r->Text(nameBuffer).toString());
            found = byCode
                        .emplace(std::u16string_view(reinterpret_cast<const char16_t*>(p.code.utf16()),
                                                     size_t(p.code.size())),
                                 int(products.size() - 1))
                        .first;
        }
        const int kind = KindOf(type.Text(typeBuffer));
        // Leaves the callback for this line only; the walk goes on with the next one.
        if (kind < 0) return;
        // Looked up again by position, which serves new and known products alike.
        TProductSums& p = products[size_t(found->second)];
        // Returns count by their size, whatever sign they were entered with.
        const bool back = kind == KBatchRtn || kind == KRetailRtn;
        // The size is taken line by line, before adding: returns of -2 and 3 give 5. A sale keeps
        // its sign, so lines of 5 and -1 leave 4.
        const auto take = [back](int64_t v) { return back ? std::llabs(v) : v; };
        // One bit per kind, so retail, number 2, sets the value 4. It tells a kind whose lines add
        // up to 0 from a kind without lines, which the sums alone could not.
        p.kinds |= 1u << kind;
        p.quantity[size_t(kind)] += take(quantity.IsNull() ? 0 : quantity.Integer());
        // Adding raw integers keeps the amounts exact, with no rounding however many lines there
        // are.
        p.firstIn[size_t(kind)] += take(firstIn.CurrencyRaw());
        p.in[size_t(kind)] += take(in.CurrencyRaw());
        p.out[size_t(kind)] += take(out.CurrencyRaw());
    });

    // Runs parallel to names and to each product's own names, so one index serves all three.
    std::vector<TField*> named;
    for (const QString& n : names)
        named.push_back(result->FieldByName(n));
    struct TKindFields {
        TField *quantity, *firstIn, *in, *out;
    };
    // The sixteen columns are looked up once here, so the loop over the products does no search by
    // name.
    std::array<TKindFields, KKinds> kindFields;
    for (int k = 0; k < KKinds; ++k) {
        const QString prefix = QString::fromUtf16(KindPrefix[k]);
        kindFields[size_t(k)] = {
            result->FieldByName(prefix + u"Quantity"_s), result->FieldByName(prefix + u"FirstInTotal"_s),
            result->FieldByName(prefix + u"InTotal"_s), result->FieldByName(prefix + u"OutTotal"_s)};
    }
    TField* sumFirstIn = result->FieldByName(u"SumFirstInTotal"_s);
    TField* sumIn = result->FieldByName(u"SumInTotal"_s);
    TField* sumOut = result->FieldByName(u"SumOutTotal"_s);
    TField* firstInProfit = result->FieldByName(u"SumFirstInProfitTotal"_s);
    TField* inProfit = result->FieldByName(u"SumInProfitTotal"_s);
    TField* firstInRate = result->FieldByName(u"FirstInProfitRate"_s);
    TField* inRate = result->FieldByName(u"InProfitRate"_s);

    for (const TProductSums& p : products) {
        result->Append();
        // Empty names are skipped, which leaves the field null as it was in the source line.
        for (size_t i = 0; i < named.size(); ++i)
            if (!p.names[qsizetype(i)].isEmpty()) named[i]->setAsString(p.names[qsizetype(i)]);
        for (int k = 0; k < KKinds; ++k) {
            // A kind without lines keeps blank cells, while one whose lines cancel out shows 0.
            if (!(p.kinds & (1u << k))) continue;
            const TKindFields& f = kindFields[size_t(k)];
            f.quantity->setAsInteger(int(p.quantity[size_t(k)]));
            f.firstIn->setAsCurrency(Currency::fromRaw(p.firstIn[size_t(k)]));
            f.in->setAsCurrency(Currency::fromRaw(p.in[size_t(k)]));
            f.out->setAsCurrency(Currency::fromRaw(p.out[size_t(k)]));
        }
        // A product without any summed line gets no totals or rates either.
        if (p.kinds) {
            // Returns are held as positive sizes, so they are subtracted. Batch 1000 and retail
            // 500 with returns of 100 and 50 give 1350.
            const auto net = [](const std::array<int64_t, KKinds>& v) {
                return Currency::fromRaw(v[KBatch] + v[KRetail] - v[KBatchRtn] - v[KRetailRtn]);
            };
            const Currency outs = net(p.out), firstIns = net(p.firstIn), ins = net(p.in);
            sumFirstIn->setAsCurrency(firstIns);
            sumIn->setAsCurrency(ins);
            sumOut->setAsCurrency(outs);
            // Profit is net sales less net cost: 1350 sold at a cost of 900 leaves 450. The line
            // below does the same with the assessed amount.
            firstInProfit->setAsCurrency(outs - firstIns);
            inProfit->setAsCurrency(outs - ins);
            // Rates to one decimal, halves to even (12.25 % shows 12.20%).
            if (outs != Currency()) {
                // Both rates divide by net sales, not by cost: a profit of 50 on sales of 200 is
                // 25. When sales and returns cancel out there is nothing to divide by, and both
                // rates stay blank.
                firstInRate->setAsFloat(PercentRate(outs - firstIns, outs).toDouble());
                inRate->setAsFloat(PercentRate(outs - ins, outs).toDouble());
            }
        }
        result->Post();
    }
    // Runs while the controls are still off, so a grid that looks again finds the cursor on the
    // first row.
    result->First();
}
