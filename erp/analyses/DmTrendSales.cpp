/*
 * Shows a year of sales as summed by the server, with one query for all measures. Open restarts
 * the rows, copies the answer column by column into the measures and lets SetProfitRate fill the
 * remaining field on each row before it is posted.
 */
#include "erp/analyses/DmTrendSales.h"

#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

TDmTrendSales::TDmTrendSales(QObject* Owner) : TDmTrend(Owner) {
    SetRows(DeclareTrendRows(u"CdsSalesStock"_s,
                             {{u"OutTotal", u"销售金额", ftBCD, 4, 0, MoneyFormat, MoneyFormat},
                              {u"FirstInTotal", u"成本金额", ftBCD, 4, 0, MoneyFormat, MoneyFormat},
                              {u"FirstInProfitTotal", u"成本毛利金额", ftBCD, 4, 0, MoneyFormat, MoneyFormat},
                              {u"Quantity", u"销售数量", ftInteger},
                              {u"ProfitRate", u"成本毛利率", ftBCD, 4, 0, RateFormat, RateFormat}}));
    DeclareFigures(u"成本价"_s, {u"FirstInTotal"_s, u"FirstInProfitTotal"_s, u"ProfitRate"_s});
}

void TDmTrendSales::Open(int Y, const QString& FieldName) {
    RestartRows(Y, FieldName);
    const QString from = Day(QDate(Y, 1, 1)), to = Day(QDate(Y, 12, 31));
    const auto answer = Answer(Global().RIOErpWeb()->GetSalesStock(
        Global().LoginId(), u"(BillDate >= '"_s + from + u"') and (BillDate <= '"_s + to + u"')"_s,
        FieldName +
            u",Month(BillDate),Sum(OutTotal),Sum(FirstInTotal),Sum(FirstInProfitTotal),Sum(Quantity)"_s));
    // The names follow the order of the sums in the select list; changing one without the other
    // would put a figure into the wrong measure.
    CopyMonths(*answer, {u"OutTotal"_s, u"FirstInTotal"_s, u"FirstInProfitTotal"_s, u"Quantity"_s},
               SetProfitRate);
    Rows()->First();
}
