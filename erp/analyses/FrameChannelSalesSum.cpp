/*
 * Adds up the settled sales lines per product code and shows each product's totals, gross profits
 * and margins. InnerBuildResult works in two passes: it first gathers the lines into TSalesRow
 * records in memory, then restarts the result and writes one row per record. Amounts are summed as
 * raw integers, and profits and margins are taken from the finished totals, never from single
 * lines.
 */
#include "erp/analyses/FrameChannelSalesSum.h"

#include "erp/analyses/DmChannelSales.h"
#include "erp/workspace/StockFields.h"
#include "platform/base/Currency.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "toolkit/FrameFastFilter.h"

#include <QHash>

#include <vector>

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

// The order counts: entry 0 must stay the product code, because InnerBuildResult groups by
// described[0]. The texts in TSalesRow are stored and written back by the same index.
const QStringList SalesDescribed = {u"ProductCode"_s,  u"ProductType"_s,    u"ProductSubType"_s,
                                    u"ProductBrand"_s, u"ProductName"_s,    u"ProductEquip"_s,
                                    u"ProductUnit"_s,  u"ShopProductName"_s};

// The running totals of one product, with amounts in raw Currency units. The names come from the
// first line with its code, so a different spelling on a later line is ignored.
struct TSalesRow {
    QStringList names;
    int64_t quantity = 0, firstIn = 0, in = 0, out = 0;
};

// A margin in percent to one decimal, halves to even.
double Margin(int64_t Profit, int64_t Sales) {
    // Multiplying by 1000 before dividing gives tenths of a percent: 120 on 500 is 240, so 24.0. A
    // half goes to the even side: 1 on 80 is 12.5, which becomes 12, so 1.2. Sales must not be 0;
    // the caller checks that.
    return double(DivRoundHalfEven(Profit * 1000, Sales)) / 10.0;
}

} // namespace

// The margins belong to the cost and assessment fields like the amounts, since sales of 500 at 24%
// reveal a cost of 380.
TFrameChannelSalesSum::TFrameChannelSalesSum(QWidget* Owner)
    : TFrameReportPage(Owner,
                       {.Key = u"渠道销售报表汇总"_s,
                        .ModuleName = u"渠道销售报表"_s,
                        .GroupFields = u"ProductType;ProductBrand"_s,
                        .SortFields = u"ProductType,ShopProductName"_s,
                        // The margins are ratios: a sum of them means nothing.
                        .SumFields = u"OutQuantity;FirstInTotal;InTotal;OutTotal;FirstInProfitTotal;"
                                     "InProfitTotal"_s,
                        .Commands = rcExport,
                        .CostFields = {u"FirstInTotal"_s, u"FirstInProfitTotal"_s, u"FirstInProfitRate"_s},
                        .AssessFields = {u"InTotal"_s, u"InProfitTotal"_s, u"InProfitRate"_s}}) {
    // The rate fields already hold percentages, 24.0 and not 0.24, so the format only adds the
    // sign.
    const char16_t* rate = u"######0.00%";
    DeclareResult({Text(u"ProductType", u"商品类别", 30),
                   Text(u"ProductSubType", u"商品子类别", 30),
                   Text(u"ShopProductName", u"商品全称", 100),
                   Text(u"ProductBrand", u"商品品牌", 30),
                   Text(u"ProductName", u"商品名称", 60),
                   Text(u"ProductCode", u"商品编码", 30, fsHidden),
                   Text(u"ProductEquip", u"商品规格", 60),
                   Text(u"ProductUnit", u"单位", 10),
                   Int(u"OutQuantity", u"数量"),
                   Money(u"FirstInTotal", u"成本金额"),
                   Money(u"InTotal", u"考核金额"),
                   Money(u"OutTotal", u"销售金额"),
                   Money(u"FirstInProfitTotal", u"成本毛利金额"),
                   Money(u"InProfitTotal", u"考核毛利金额"),
                   {u"FirstInProfitRate", u"成本毛利率", ftFloat, 0, 0, rate},
                   {u"InProfitRate", u"考核毛利率", ftFloat, 0, 0, rate}},
                  {u"ProductType", u"ProductBrand", u"ShopProductName", u"OutQuantity", u"FirstInTotal",
                   u"InTotal", u"OutTotal", u"FirstInProfitTotal", u"InProfitTotal", u"FirstInProfitRate",
                   u"InProfitRate", u"ProductCode", u"ProductName", u"ProductEquip", u"ProductUnit",
                   u"ProductSubType"});
    CdsResult()->FieldByName(u"ProductCode"_s)->setAlignment(taCenter);
}

// The module must be set before Build because InnerBuildResult reads its lines.
void TFrameChannelSalesSum::SetDmChannelSales(TDmChannelSales* Module) {
    m_dmChannelSales = Module;
    Build(Module);
    FastFilter()->SetDefaultContent(QString());
}

// All lines are read and checked before RestartResult, so a line of the wrong type raises its
// error before this method has touched the result.
void TFrameChannelSalesSum::InnerBuildResult() {
    TClientDataSet lines;
    lines.CloneCursor(m_dmChannelSales->CdsChannelSalesStock(), true);
    std::vector<TField*> described;
    for (const QString& n : SalesDescribed)
        described.push_back(lines.FieldByName(n));
    TField* type = lines.FieldByName(u"OutBillType"_s);
    TField* quantity = lines.FieldByName(u"OutQuantity"_s);
    TField* firstIn = lines.FieldByName(u"FirstInTotal"_s);
    TField* in = lines.FieldByName(u"InTotal"_s);
    TField* out = lines.FieldByName(u"OutTotal"_s);
    QHash<QString, int> rowOf;
    std::vector<TSalesRow> rows;
    for (lines.First(); !lines.Eof(); lines.Next()) {
        // Only settlements count as sales. One line of another type stops the whole build, as
        // adding it in would falsify the product's totals.
        if (type->AsString() != u"渠道结算单") throw EKvoError(u"错误的单据类别："_s + type->AsString());
        const QString code = described[0]->AsString();
        // Codes are compared exactly, including case, and lines with an empty code all end up in
        // one shared row.
        auto it = rowOf.constFind(code);
        if (it == rowOf.constEnd()) {
            // The hash keeps an index and not a pointer, because rows may move in memory whenever
            // the vector grows.
            it = rowOf.insert(code, int(rows.size()));
            TSalesRow& r = rows.emplace_back();
            for (const TField* f : described)
                r.names << f->AsString();
        }
        // Fetched again by index for new and known products alike; from here on both are treated
        // the same.
        TSalesRow& r = rows[size_t(*it)];
        r.quantity += quantity->AsInteger();
        r.firstIn += firstIn->AsCurrency().raw();
        r.in += in->AsCurrency().raw();
        r.out += out->AsCurrency().raw();
    }

    RestartResult();
    TClientDataSet* result = CdsResult();
    std::vector<TField*> named;
    for (const QString& n : SalesDescribed)
        named.push_back(result->FieldByName(n));
    TField* rQuantity = result->FieldByName(u"OutQuantity"_s);
    TField* rFirstIn = result->FieldByName(u"FirstInTotal"_s);
    TField* rIn = result->FieldByName(u"InTotal"_s);
    TField* rOut = result->FieldByName(u"OutTotal"_s);
    TField* firstProfit = result->FieldByName(u"FirstInProfitTotal"_s);
    TField* inProfit = result->FieldByName(u"InProfitTotal"_s);
    TField* firstRate = result->FieldByName(u"FirstInProfitRate"_s);
    TField* inRate = result->FieldByName(u"InProfitRate"_s);
    const TQuietScope quiet(result);
    for (const TSalesRow& r : rows) {
        result->Append();
        // Empty texts are not written, so those fields stay null in the result.
        for (size_t i = 0; i < named.size(); ++i)
            if (!r.names[qsizetype(i)].isEmpty()) named[i]->setAsString(r.names[qsizetype(i)]);
        rQuantity->setAsInteger(int(r.quantity));
        rFirstIn->setAsCurrency(Currency::fromRaw(r.firstIn));
        rIn->setAsCurrency(Currency::fromRaw(r.in));
        rOut->setAsCurrency(Currency::fromRaw(r.out));
        // Both profits start from the same sales total: with sales 500, cost 380 and assessment
        // 420 they are 120 and 80.
        firstProfit->setAsCurrency(Currency::fromRaw(r.out - r.firstIn));
        inProfit->setAsCurrency(Currency::fromRaw(r.out - r.in));
        // No sales, no margins.
        if (r.out != 0) {
            // The margin of the totals, not a mean of line margins: 50 on 100 and 90 on 900 give
            // 140 on 1000, so 14.0, where averaging 50% and 10% would show 30. With sales of 0
            // both rates stay empty, which also avoids a division by zero.
            firstRate->setAsFloat(Margin(r.out - r.firstIn, r.out));
            inRate->setAsFloat(Margin(r.out - r.in, r.out));
        }
        result->Post();
    }
    result->First();
}

// Only the cost profit decides the colour; a product that loses merely against its assessment
// value stays unmarked.
QColor TFrameChannelSalesSum::RowColor() const {
    if (!CdsResult()->Active() || CdsResult()->IsEmpty()) return {};
    return CdsResult()->FieldByName(u"FirstInProfitTotal"_s)->AsCurrency().raw() < 0 ? QColor(Qt::magenta)
                                                                                     : QColor();
}
