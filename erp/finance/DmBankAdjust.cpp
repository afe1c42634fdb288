/*
 * Edits one bill of bank account entries, either opening balances or signed bookings. The
 * constructor declares head and lines, registers them with the bill base and opens a list of
 * accounts that stays with the module. The base drives the rest through the overrides: Fetch and
 * Send calls go to the server under the current login, NewLine proposes an amount, and ChecksFirst
 * turns an account name into its id, then looks for a clashing line and tests the amount. That
 * order matters, since the clash is judged by account id.
 */
#include "erp/finance/DmBankAdjust.h"

#include "core/KvoErpWeb.h"
#include "erp/masterdata/DmBank.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/ColumnValues.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

TDmBankAdjust::TDmBankAdjust(QObject* Owner) : TDmBillModule(Owner) {
    const char16_t* money = u"###,###,###,##0.00";
    const char16_t* moneyEdit = u"###########0.00";
    TClientDataSet* head = DeclareDataSet(this, u"CdsBankAdjust"_s,
                                          {{u"Handler", u"经手人", ftWideString, 30, fsRequired},
                                           {u"NodeId", u"", ftGuid, 38, fsHidden},
                                           {u"NodeName", u"门店", ftWideString, 60, fsNotSent | fsRequired},
                                           {u"Note", u"备注", ftWideString, 300},
                                           {u"SerialNo", u"单据编号", ftWideString, 30, fsKey},
                                           {u"BillType", u"单据类别", ftWideString, 30},
                                           {u"BillDate", u"单据日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
                                           {u"Total", u"金额", ftBCD, 4, 0, money, moneyEdit},
                                           {u"State", u"状态", ftWideString, 10, fsKey},
                                           {u"ModifyUser", u"制单人", ftWideString, 30},
                                           {u"ModifyTime", u"制单时间", ftDateTime},
                                           {u"ApproveUser", u"审核人", ftWideString, 30},
                                           {u"Approvetime", u"审核时间", ftDateTime},
                                           {u"AdsBankAdjustDtl", u"", ftDataSet}});
    TClientDataSet* lines = DeclareDataSet(this, u"CdsBankAdjustDtl"_s,
                                           {{u"Total", u"金额", ftBCD, 4, 0, money, moneyEdit},
                                            {u"SerialNo", u"单据编号", ftWideString, 30, fsKey | fsHidden},
                                            {u"BankId", u"", ftGuid, 38, fsKey | fsHidden},
                                            {u"Category", u"科目", ftWideString, 30, fsKey | fsRequired},
                                            {u"Remark", u"明细摘要", ftWideString, 300, fsKey},
                                            {u"BankName", u"银行账户", ftWideString, 60, fsRequired},
                                            {u"Handler", u"经手人", ftWideString, 30, fsKey}});
    // The account name can help to find the row on the server but is not written back; BankId,
    // filled by the picker or by ChecksFirst, is the value that counts.
    lines->FieldByName(u"BankName"_s)->setProviderFlags(TProviderFlags(pfInWhere));
    // The line key must name the same fields that are declared fsKey above, apart from SerialNo,
    // which belongs to the whole bill. Remark is part of this key although ChecksFirst leaves it
    // out of its comparison, so two lines that differ just in their remark are still refused
    // there.
    SetBillDataSets(head, lines,
                    {.LineField = u"AdsBankAdjustDtl"_s,
                     .LineKeyFields = {u"BankId"_s, u"Category"_s, u"Remark"_s, u"Handler"_s},
                     .ShopTest = TBillShopTest::ExceptHeadOffice,
                     .DeleteShopTest = TBillShopTest::EveryUser,
                     .LineAmountField = u"Total"_s,
                     .SignedAmounts = true});
    // The accounts resolve names typed or imported.
    m_dmBank = new TDmBank(this);
    // Opened once with the module, so ChecksFirst can look up names for whichever bill is loaded
    // later, and has a ready list on the first line it checks.
    m_dmBank->Open(QString());
}

QVariant TDmBankAdjust::FetchBill(const QString& SerialNo) {
    return Erp()->GetBankAdjust(LoginId(), SerialNo);
}

QString TDmBankAdjust::SendDelta(const QVariant& Delta) {
    return Erp()->SetBankAdjust(LoginId(), Delta);
}

void TDmBankAdjust::SendApprove(const QString& SerialNo) {
    Erp()->ApproveBankAdjust(LoginId(), SerialNo);
}

void TDmBankAdjust::SendUnApprove(const QString& SerialNo) {
    Erp()->UnApproveBankAdjust(LoginId(), SerialNo);
}

void TDmBankAdjust::SendNote(const QString& SerialNo, const QString& Note) {
    Erp()->UpdateBankAdjustNote(LoginId(), SerialNo, Note);
}

void TDmBankAdjust::NewLine() {
    SetFieldMoney(CdsLines()->FieldByName(u"Total"_s), Currency::fromInt(10000));
}

void TDmBankAdjust::ChecksFirst(TClientDataSet* DataSet) {
    if (DataSet != CdsLines()) return;
    TField* bank = DataSet->FieldByName(u"BankId"_s);
    // An id that is already there is trusted over the name; the lookup runs for lines that were
    // typed or imported with a name only.
    if (bank->AsString().isEmpty())
        bank->setAsString(m_dmBank->GetBankId(DataSet->FieldByName(u"BankName"_s)->AsString()));
    // One line per account, category and employee.
    const QString category = DataSet->FieldByName(u"Category"_s)->AsString();
    const QString handler = DataSet->FieldByName(u"Handler"_s)->AsString();
    // The line being checked is also in the columns read below and would match itself, so its row
    // number is remembered and skipped.
    const int current = DataSet->CurrentDisplayRow();
    const TColumnValues banks = DataSet->ReadColumn(bank);
    const TColumnValues categories = DataSet->ReadColumn(DataSet->FieldByName(u"Category"_s));
    const TColumnValues handlers = DataSet->ReadColumn(DataSet->FieldByName(u"Handler"_s));
    // A null counts as an empty text and letter case is ignored. The employee on a line is not a
    // required field, so two lines with the same account and category and no employee clash,
    // whether that employee is null or empty.
    auto same = [](const TColumnValues& v, size_t row, const QString& value) {
        return (v.isNull(row) ? QStringView() : v.texts[row]).compare(value, Qt::CaseInsensitive) == 0;
    };
    for (size_t row = 0; row < banks.size(); ++row) {
        if (int(row) == current) continue;
        // All three must match. The same account and category under two employees is allowed, and
        // so is one employee with two categories on one account.
        if (same(banks, row, bank->AsString()) && same(categories, row, category) &&
            same(handlers, row, handler))
            throw EKvoError(u"银行账户、科目、经手人不能全部相同"_s);
    }
    const Currency total = FieldMoney(DataSet->FieldByName(u"Total"_s));
    // Opening balances must be above zero, while other bookings may be negative: -200.00 is
    // refused on a 银行初始化单 and accepted on a 银行记账单. Zero on an opening bill already stops here,
    // with this message.
    if (BillType() == u"银行初始化单" && total <= Currency()) throw EKvoError(u"金额必须大于零"_s);
    if (total.isZero()) throw EKvoError(u"金额不能等于0"_s);
}
