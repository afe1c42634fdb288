/*
 * Sets up the shared history page as a summary with one row per mobile number. The shape tells the
 * shared code which bonus fields to read and write, the constructor declares result fields under
 * those same names, and SetDmBonuseHistory hands over the module to build from.
 */
#include "erp/reports/FrameBonuseHistorySum.h"

#include "erp/reports/DmBonuseHistory.h"
#include "erp/workspace/StockFields.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

// Both source amounts are called "Bonuse"; the Start, Inc, Dec and End names must stay equal to
// the fields declared in the constructor.
THistoryShape MemberShape() {
    return {.Key = {u"Mobile"_s},
            .Described = {u"MemberName"_s},
            .PriorAmount = u"Bonuse"_s,
            .Amount = u"Bonuse"_s,
            .Start = u"StartBonuse"_s,
            .Inc = u"IncBonuse"_s,
            .Dec = u"DecBonuse"_s,
            .End = u"EndBonuse"_s};
}

} // namespace

TFrameBonuseHistorySum::TFrameBonuseHistorySum(QWidget* Owner)
    : TFrameHistoryPage(Owner,
                        {.ModuleName = u"会员奖励金报表"_s,
                         .SortFields = u"Mobile"_s,
                         .AllData = false,
                         .KeepFieldsOrder = false,
                         .Tree = false,
                         .QueryBar = false},
                        MemberShape(), Summary) {
    DeclareResult({Text(u"Mobile", u"会员手机号", 30), Text(u"MemberName", u"会员姓名", 60),
                   Money(u"StartBonuse", u"期初金额"), Money(u"IncBonuse", u"增加金额"),
                   Money(u"DecBonuse", u"减少金额"), Money(u"EndBonuse", u"期末金额")},
                  {});
}

void TFrameBonuseHistorySum::SetDmBonuseHistory(TDmBonuseHistory* Module) {
    SetHistory(Module);
}
