/*
 * Adds up the open lines of each bill into one row per partner and bill number, and lets the user
 * open the bill behind a row. SetDmBalance keeps the module and builds the page; a refresh runs it
 * again on the same module. InnerBuildResult does the grouping, joining the remarks and summing
 * the open amounts. The row colour and the opening of a bill are left to the shared balance_rows
 * functions, which work on this page's result.
 */
#include "erp/reports/FrameBalanceSumSerialNo.h"

#include "erp/reports/BalanceRows.h"
#include "erp/reports/DmOpenBalance.h"
#include "erp/workspace/StockFields.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "toolkit/Column.h"
#include "toolkit/SumDBGrid.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

TFrameBalanceSumSerialNo::TFrameBalanceSumSerialNo(QWidget* Owner, const QString& BalanceType)
    : TFrameReportPage(Owner, {.Key = BalanceType + u"单据汇总"_s,
                               .ModuleName = BalanceType,
                               .GroupFields = u"PartnerName"_s,
                               .SortFields = u"IncSerialNo"_s,
                               .SumFields = u"IncRemainTotal"_s,
                               .Commands = rcRefresh | rcOpen | rcExport,
                               .UserQuery = true,
                               .KeepFieldsOrder = false}),
      m_balanceType(BalanceType) {
    DeclareResult({Text(u"PartnerName", u"往来单位", 60),
                   Text(u"PartnerSubType", u"客户性质", 30),
                   Text(u"Area", u"区域", 30),
                   Text(u"IncBillType", u"单据类别", 30),
                   Date(u"IncBillDate", u"单据日期"),
                   Text(u"IncSerialNo", u"单据编号", 30),
                   Amount(u"IncRemainTotal", u"未结算金额"),
                   Text(u"Handler", u"经手人", 30),
                   Text(u"Note", u"备注", 300),
                   Text(u"Remark", u"明细摘要", 300, fsComposed),
                   {u"PayDays", u"账期", ftInteger, 0, 0, u"########## 天", u"##########"},
                   {u"OverdueDays", u"超期", ftInteger, 0, 0, u"########## 天", u"##########"}},
                  {});
}

void TFrameBalanceSumSerialNo::SetDmBalance(TDmOpenBalance* Module) {
    // Must be set before Build, since InnerBuildResult takes its lines from this module.
    m_dmBalance = Module;
    Build(Module);
    const bool receivable = m_balanceType == u"应收账款";
    CdsResult()->FieldByName(u"PartnerSubType"_s)->setVisible(receivable);
    // The grid column is switched as well as the field, after Build has run. The column may be
    // absent from the grid, hence the null test.
    if (TColumn* c = Grid()->FindColumnByName(u"PartnerSubType"_s)) c->setVisible(receivable);
}

void TFrameBalanceSumSerialNo::ToolButtonRefreshClick() {
    // Rebuilt from the lines held, as the user stored the page.
    RebuildAsStored([this] { SetDmBalance(m_dmBalance); });
}

void TFrameBalanceSumSerialNo::InnerBuildResult() {
    RestartResult();
    TClientDataSet* lines = m_dmBalance->Rows();
    TClientDataSet* result = CdsResult();
    // Partner and bill number together form the key, so the same number under two partners gives
    // two rows. FindKey needs its values in this order.
    result->setIndexFieldNames(u"PartnerName;IncSerialNo"_s);
    // Copied only when a row is appended, so a bill keeps the term, overdue days, handler and note
    // of its first line. Remark and IncRemainTotal are missing on purpose: they are built up line
    // by line below, and copying them as well would count the first line twice.
    const QStringList copied = {u"PartnerName"_s, u"Area"_s,        u"PartnerSubType"_s, u"IncBillType"_s,
                                u"IncBillDate"_s, u"IncSerialNo"_s, u"Handler"_s,        u"Note"_s,
                                u"PayDays"_s,     u"OverdueDays"_s};
    const TField* remark = lines->FieldByName(u"Remark"_s);
    const TField* remain = lines->FieldByName(u"IncRemainTotal"_s);
    TField* total = result->FieldByName(u"IncRemainTotal"_s);
    TField* remarks = result->FieldByName(u"Remark"_s);
    {
        TQuietScope quiet(result);
        for (lines->First(); !lines->Eof(); lines->Next()) {
            if (result->FindKey({lines->FieldByName(u"PartnerName"_s)->AsString(),
                                 lines->FieldByName(u"IncSerialNo"_s)->AsString()})) {
                result->Edit();
            } else {
                result->Append();
                for (const QString& name : copied)
                    result->FieldByName(name)->setValue(lines->FieldByName(name)->Value());
            }
            // Trimming first means a remark of blanks counts as empty. Lines with "A", blanks and
            // "B" give "A; B", without a doubled separator.
            const QString text = remark->AsString().trimmed();
            if (!text.isEmpty())
                remarks->setAsString(remarks->AsString().isEmpty() ? text
                                                                   : remarks->AsString() + u"; "_s + text);
            // Null counts as zero on both sides: a new row starts from 0, and open amounts of 100,
            // null and -30 come to 70.
            total->setAsCurrency((total->IsNull() ? Currency() : total->AsCurrency()) +
                                 (remain->IsNull() ? Currency() : remain->AsCurrency()));
            result->Post();
        }
    }
    // The loop leaves the lines at their end. Both datasets go back to the first record, the lines
    // because the module's dataset is walked directly and not through a copy.
    lines->First();
    result->First();
}

QColor TFrameBalanceSumSerialNo::RowColor() const {
    return balance_rows::OpenLineColor(CdsResult(), m_balanceType);
}

bool TFrameBalanceSumSerialNo::InnerOpen() {
    balance_rows::OpenSourceBill(m_dmBalance, CdsResult());
    // The page shows the lines as they were loaded, whatever the bill dialog changed.
    return false;
}
