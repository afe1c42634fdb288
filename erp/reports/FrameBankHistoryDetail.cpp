/*
 * Shows the bank bookings of the period one by one, with the shop and account as the key of each
 * running balance. The base history page does the work in detail mode; this class supplies the
 * fields, the key and the sort order, and SetDmBankHistory passes the module on.
 */
#include "erp/reports/FrameBankHistoryDetail.h"

#include "erp/reports/DmBankHistory.h"
#include "erp/workspace/StockFields.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

// The sort fields begin with the two key fields, which keeps an account's bookings together, and
// then follow the bill date. Changing the key means changing the grouping and the start of the
// sort order with it.
TFrameBankHistoryDetail::TFrameBankHistoryDetail(QWidget* Owner)
    : TFrameHistoryPage(Owner,
                        {.Key = u"银行报表明细"_s,
                         .ModuleName = u"银行报表"_s,
                         .GroupFields = u"NodeName;BankName"_s,
                         .SumFields = u"IncTotal;DecTotal"_s,
                         .Commands = rcOpen | rcExport,
                         .UserQuery = true,
                         .GroupButton = false},
                        {.Key = {u"NodeName"_s, u"BankName"_s}}, Detail,
                        u"NodeName;BankName;BillDate;SerialNo;Category;Handler"_s) {
    DeclareResult(
        {Text(u"NodeName", u"门店", 60), Text(u"BankName", u"银行账户", 30), Money(u"IncTotal", u"增加金额"),
         Money(u"DecTotal", u"减少金额"), Money(u"EndTotal", u"结余金额"), Text(u"Category", u"科目", 30),
         Text(u"Note", u"备注", 300), Text(u"Handler", u"经手人", 30), Text(u"Remark", u"明细摘要", 300),
         Text(u"BillType", u"单据类别", 30), Date(u"BillDate", u"单据日期"),
         Text(u"SerialNo", u"单据编号", 30), Text(u"PartnerName", u"往来单位", 60)},
        {});
}

void TFrameBankHistoryDetail::SetDmBankHistory(TDmBankHistory* Module) {
    SetHistory(Module);
}
