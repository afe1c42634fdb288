/*
 * Sets up the detail tab of the bonus report, one row per bonus movement of a member. The
 * constructor only passes settings to TFrameHistoryPage and declares the columns; data arrives
 * once SetDmBonuseHistory has bound the module.
 */
#include "erp/reports/FrameBonuseHistoryDetail.h"

#include "erp/reports/DmBonuseHistory.h"
#include "erp/workspace/StockFields.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

// The order Mobile;BillDate;SerialNo keeps a member's movements together and by date, with the
// serial number settling ties within a day. Only the increases and decreases are summed: with +100
// and then -30 the balances are 100 and 70, and their sum of 170 would mean nothing.
TFrameBonuseHistoryDetail::TFrameBonuseHistoryDetail(QWidget* Owner)
    : TFrameHistoryPage(Owner,
                        {.Key = u"会员奖励金报表明细"_s,
                         .ModuleName = u"会员奖励金报表"_s,
                         .SumFields = u"IncBonuse;DecBonuse"_s,
                         .Commands = rcOpen | rcExport,
                         .UserQuery = true,
                         .GroupButton = false},
                        {.Key = {u"Mobile"_s},
                         .Described = {u"MemberName"_s},
                         .PriorAmount = u"Bonuse"_s,
                         .Amount = u"Bonuse"_s,
                         .Start = u"StartBonuse"_s,
                         .Inc = u"IncBonuse"_s,
                         .Dec = u"DecBonuse"_s,
                         .End = u"EndBonuse"_s},
                        Detail, u"Mobile;BillDate;SerialNo"_s) {
    // NodeName and NodeId are declared as fields but left out of the second list.
    DeclareResult({Text(u"NodeName", u"门店", 60), Id(u"NodeId"), Text(u"Source", u"来源", 20),
                   Text(u"Mobile", u"会员手机号", 30), Text(u"MemberName", u"会员姓名", 60),
                   Amount(u"IncBonuse", u"增加金额"), Amount(u"DecBonuse", u"减少金额"),
                   Amount(u"EndBonuse", u"结余金额"), Text(u"BillType", u"单据类别", 30),
                   Date(u"BillDate", u"单据日期"), Text(u"SerialNo", u"单据编号", 30),
                   Text(u"Note", u"备注", 300), Text(u"Remark", u"明细摘要", 300),
                   Text(u"SubMemberMobile", u"下级会员手机号", 30),
                   Text(u"SubMemberName", u"下级会员姓名", 60)},
                  {u"Source", u"Mobile", u"MemberName", u"IncBonuse", u"DecBonuse", u"EndBonuse", u"BillType",
                   u"BillDate", u"SerialNo", u"Note", u"Remark", u"SubMemberMobile", u"SubMemberName"});
}

// The report centre binds the page through this method, by way of BonusePage.
void TFrameBonuseHistoryDetail::SetDmBonuseHistory(TDmBonuseHistory* Module) {
    SetHistory(Module);
}
