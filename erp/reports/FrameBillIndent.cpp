/*
 * Sets up the order list by passing its settings to TFrameBillList, which does all the querying,
 * copying and opening. OrderColours is on, so rows in states other than 未审核 and 未执行 keep the
 * normal colour.
 */
#include "erp/reports/FrameBillIndent.h"

using namespace Qt::StringLiterals;

TFrameBillIndent::TFrameBillIndent(QWidget* Owner)
    : TFrameBillList(Owner, TDmBill::TBillList::Indent,
                     {.Key = u"订单单据查询"_s,
                      .GroupFields = u"BillType"_s,
                      .SearchField = u"PartnerName"_s,
                      .FillIndex = u"SerialNo"_s,
                      .SortFields = u"BillDate Desc;SerialNo Desc"_s,
                      .SumField = u"Total"_s,
                      .OrderColours = true}) {
    // Field names must match those of CdsIndentBill, because rows are copied by name; a column
    // without a match stays empty.
    DeclareResult(
        {{u"BillDate", u"单据日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
         {u"BillType", u"单据类别", ftWideString, 30},
         {u"SerialNo", u"单据编号", ftWideString, 30},
         {u"NodeName", u"门店", ftWideString, 60},
         {u"PartnerName", u"往来单位", ftWideString, 60},
         {u"Total", u"金额", ftBCD, 4, 0, u"###,###,###,##0.00", u"############0.00"},
         {u"Note", u"备注", ftWideString, 300},
         {u"State", u"状态", ftWideString, 10}},
        {u"BillDate", u"BillType", u"SerialNo", u"NodeName", u"PartnerName", u"Total", u"Note", u"State"});
}
