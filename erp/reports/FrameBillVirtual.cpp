/*
 * Sets up the value-added service list for TFrameBillList, grouped by bill type and then by shop,
 * with the keyword search starting on the customer's name. Neither optional setting is given, so
 * each row not yet 已完成 is red and a bill opens without a code to look for.
 */
#include "erp/reports/FrameBillVirtual.h"

using namespace Qt::StringLiterals;

TFrameBillVirtual::TFrameBillVirtual(QWidget* Owner)
    : TFrameBillList(Owner, TDmBill::TBillList::Virtual,
                     {.Key = u"增值服务单据查询"_s,
                      .GroupFields = u"BillType;NodeName"_s,
                      .SearchField = u"CustomName"_s,
                      .FillIndex = u"NodeName;SerialNo"_s,
                      .SortFields = u"BillDate Desc;SerialNo Desc"_s,
                      .SumField = u"Total"_s}) {
    // Names must match the fields of CdsVirtualBill, from which the rows are copied. Total also
    // has to agree with SumField, or the amount is neither summed nor masked when null.
    DeclareResult({{u"BillDate", u"单据日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
                   {u"BillType", u"单据类别", ftWideString, 30},
                   {u"SerialNo", u"单据编号", ftWideString, 30},
                   {u"NodeName", u"门店", ftWideString, 60},
                   {u"CustomName", u"顾客姓名", ftWideString, 30},
                   {u"Mobile", u"会员手机号", ftWideString, 20},
                   {u"Total", u"金额", ftBCD, 4, 0, u"###,###,###,##0.00", u"############0.00"},
                   {u"Handler", u"经手人", ftWideString, 30},
                   {u"Note", u"备注", ftWideString, 300},
                   {u"Remark", u"明细摘要", ftWideString, 300, fsComposed},
                   {u"State", u"状态", ftWideString, 10},
                   {u"ModifyUser", u"制单人", ftWideString, 30}},
                  {u"BillDate", u"BillType", u"SerialNo", u"NodeName", u"CustomName", u"Mobile", u"Total",
                   u"Handler", u"Note", u"Remark", u"State", u"ModifyUser"});
}
