/*
 * Sets up the member-bill list through the settings it gives TFrameBillList, which does the rest.
 * The keyword search starts on Mobile although no such column is declared below: a search goes
 * into the query's condition and does not look through the copied rows.
 */
#include "erp/reports/FrameBillMember.h"

using namespace Qt::StringLiterals;

TFrameBillMember::TFrameBillMember(QWidget* Owner)
    : TFrameBillList(Owner, TDmBill::TBillList::Member,
                     {.Key = u"会员单据查询"_s,
                      .GroupFields = u"BillType"_s,
                      .SearchField = u"Mobile"_s,
                      .FillIndex = u"SerialNo"_s,
                      .SortFields = u"BillDate Desc;SerialNo Desc"_s,
                      .SumField = u"Bonuse"_s}) {
    // The amount here is Bonuse, which must stay the same name as SumField for the total and the
    // "*" masking to find it.
    DeclareResult(
        {{u"BillDate", u"单据日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
         {u"BillType", u"单据类别", ftWideString, 30},
         {u"SerialNo", u"单据编号", ftWideString, 30},
         {u"NodeName", u"门店", ftWideString, 60},
         {u"Bonuse", u"金额", ftBCD, 4, 0, u"###,###,###,##0.00", u"############0.00"},
         {u"Note", u"备注", ftWideString, 300},
         {u"Remark", u"明细摘要", ftWideString, 300, fsComposed},
         {u"State", u"状态", ftWideString, 10}},
        {u"BillDate", u"BillType", u"SerialNo", u"NodeName", u"Bonuse", u"Note", u"Remark", u"State"});
}
