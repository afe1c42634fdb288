/*
 * Sets up the finance-bill list, leaving queries and display to TFrameBillList. Rows are ordered
 * by date alone, without the serial number as a second key.
 */
#include "erp/reports/FrameBillPayment.h"

using namespace Qt::StringLiterals;

TFrameBillPayment::TFrameBillPayment(QWidget* Owner)
    : TFrameBillList(Owner, TDmBill::TBillList::Finance,
                     {.Key = u"财务单据查询"_s,
                      .GroupFields = u"BillType"_s,
                      .SearchField = u"PartnerName"_s,
                      .FillIndex = u"SerialNo"_s,
                      .SortFields = u"BillDate Desc"_s,
                      .SumField = u"Total"_s}) {
    // PartnerName and BankName are far wider here than PartnerName is in the order and stock lists
    // (2000 and 1000 against 60), as one bill can name several partners and accounts. The second
    // list has its own order and puts the account before the partner.
    DeclareResult({{u"BillDate", u"单据日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
                   {u"BillType", u"单据类别", ftWideString, 30},
                   {u"SerialNo", u"单据编号", ftWideString, 30},
                   {u"NodeName", u"门店", ftWideString, 60},
                   {u"PartnerName", u"往来单位", ftWideString, 2000, fsComposed},
                   {u"BankName", u"银行账户", ftWideString, 1000, fsComposed},
                   {u"Total", u"金额", ftBCD, 4, 0, u"###,###,###,##0.00", u"############0.00"},
                   {u"Note", u"备注", ftWideString, 300},
                   {u"Remark", u"明细摘要", ftWideString, 300, fsComposed},
                   {u"State", u"状态", ftWideString, 10}},
                  {u"BillDate", u"BillType", u"SerialNo", u"NodeName", u"BankName", u"PartnerName", u"Total",
                   u"Note", u"Remark", u"State"});
}
