/*
 * Declares the columns of the turnover detail page and leaves opening, copying and masking to
 * TFrameTrendDetail. The field names must match those of the module's rows to be filled, and
 * TurnOver has to stay last, since the base class prints the last column in bold.
 */
#include "erp/analyses/FrameTrendTurnOverDetail.h"

using namespace Qt::StringLiterals;

namespace {

const char16_t* const TurnOverMoney = u"#,###,###,###,##0.00";
// One decimal and the unit, so 2.5 shows as "2.5 次".
const char16_t* const Times = u"############0.0 次";

} // namespace

TFrameTrendTurnOverDetail::TFrameTrendTurnOverDetail(QWidget* Owner)
    : TFrameTrendDetail(Owner, u"周转率趋势"_s,
                        {{u"ItemName", u"", ftWideString, 100},
                         {u"M", u"月份", ftInteger, 0, 0, u"## 月"},
                         {u"StockStartTotal", u"月初库存成本金额", ftBCD, 4, 0, TurnOverMoney, TurnOverMoney},
                         {u"StockEndTotal", u"月末库存成本金额", ftBCD, 4, 0, TurnOverMoney, TurnOverMoney},
                         {u"StockAvgTotal", u"平均库存成本金额", ftBCD, 4, 0, TurnOverMoney, TurnOverMoney},
                         {u"SaleTotal", u"销售成本金额", ftBCD, 4, 0, TurnOverMoney, TurnOverMoney},
                         {u"TurnOver", u"周转次数", ftBCD, 4, 0, Times, Times}}) {}
