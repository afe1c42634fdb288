/*
 * Loads a year of channel settlements with a single query that asks for sums per item and month.
 * CopyMonths places the sums by position, so the select list and the measure names have to stay in
 * the same order; the callback then works out profit and rate on each new row before it is posted.
 */
#include "erp/analyses/DmTrendChannelSales.h"

#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"

using namespace Qt::StringLiterals;

TDmTrendChannelSales::TDmTrendChannelSales(QObject* Owner) : TDmTrend(Owner) {
    SetRows(DeclareTrendRows(u"CdsChannelOutStock"_s,
                             {{u"OutTotal", u"销售金额", ftBCD, 4, 0, MoneyFormat, MoneyFormat},
                              {u"FirstInTotal", u"成本金额", ftBCD, 4, 0, MoneyFormat, MoneyFormat},
                              {u"FirstInProfitTotal", u"成本毛利金额", ftBCD, 4, 0, MoneyFormat, MoneyFormat},
                              {u"OutQuantity", u"销售数量", ftInteger},
                              {u"ProfitRate", u"成本毛利率", ftBCD, 4, 0, RateFormat, RateFormat}}));
    DeclareFigures(u"成本价"_s, {u"FirstInTotal"_s, u"FirstInProfitTotal"_s, u"ProfitRate"_s});
}

void TDmTrendChannelSales::Open(int Y, const QString& FieldName) {
    // No index is set, so the rows stay in the answer's order.
    RestartRows(Y, FieldName);
    const QString from = Day(QDate(Y, 1, 1)), to = Day(QDate(Y, 12, 31));
    const auto answer = Answer(Global().RIOErpWeb()->GetChannelOutStock(
        Global().LoginId(),
        u"(OutBillType = '渠道结算单') and (OutBillDate >= '"_s + from + u"') and (OutBillDate <= '"_s + to +
            u"')"_s,
        FieldName + u",Month(OutBillDate),Sum(OutTotal),Sum(FirstInTotal),Sum(OutQuantity)"_s));
    CopyMonths(*answer, {u"OutTotal"_s, u"FirstInTotal"_s, u"OutQuantity"_s}, [](TClientDataSet* Rows) {
        // The profit is the difference of the two sums, not a third sum of the server's; a cost
        // the user may not see gives no profit.
        const TField* out = Rows->FieldByName(u"OutTotal"_s);
        const TField* cost = Rows->FieldByName(u"FirstInTotal"_s);
        if (!cost->IsNull())
            Rows->FieldByName(u"FirstInProfitTotal"_s)->setAsCurrency(out->AsCurrency() - cost->AsCurrency());
        // Has to follow the profit, which it reads: sales of 120 at a cost of 80 give a profit of
        // 40 and a rate of 50.0, while a cost of 0 leaves the rate empty.
        SetProfitRate(Rows);
    });
    Rows()->First();
}
