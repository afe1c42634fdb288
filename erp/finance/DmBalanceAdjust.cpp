/*
 * Edits one bill of partner balances, whose type decides the partner book, the starting amount,
 * the sign rule and whether a bank account is needed. The constructor declares head and lines and
 * hands them to the bill base together with the rules for keys, shops and amounts. Open loads a
 * bill and then adjusts the required fields to its type; the Send and Fetch overrides pass the
 * base's requests to the server under the current login. NewLine fills in a fresh line, and
 * ChecksFirst resolves the partner and refuses duplicates and wrong amounts.
 */
#include "erp/finance/DmBalanceAdjust.h"

#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"
#include "erp/masterdata/DmAddressBook.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

TDmBalanceAdjust::TDmBalanceAdjust(QObject* Owner) : TDmBillModule(Owner) {
    const char16_t* money = u"###,###,###,##0.00";
    const char16_t* moneyEdit = u"###########0.00";
    TClientDataSet* head = DeclareDataSet(this, u"CdsBalanceAdjust"_s,
                                          {{u"NodeId", u"", ftGuid, 38, fsHidden},
                                           {u"NodeName", u"门店", ftWideString, 60, fsNotSent | fsRequired},
                                           {u"Note", u"备注", ftWideString, 300},
                                           {u"SerialNo", u"单据编号", ftWideString, 30, fsKey},
                                           {u"BillType", u"单据类别", ftWideString, 30},
                                           {u"BillDate", u"单据日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
                                           {u"BankName", u"银行账户", ftWideString, 60, fsNotSent},
                                           {u"BankId", u"", ftGuid, 38, fsHidden},
                                           {u"Total", u"金额", ftBCD, 4, 0, money, moneyEdit},
                                           {u"State", u"状态", ftWideString, 10, fsKey},
                                           {u"ModifyUser", u"制单人", ftWideString, 30},
                                           {u"ModifyTime", u"制单时间", ftDateTime},
                                           {u"ApproveUser", u"审核人", ftWideString, 30},
                                           {u"Approvetime", u"审核时间", ftDateTime},
                                           {u"Handler", u"经手人", ftWideString, 30, fsRequired},
                                           {u"AdsBalanceAdjustDtl", u"", ftDataSet}});
    // Replaces the flags set by the declaration: the name may help to find the row on the server
    // but is not written as a new value. BankId is the field that carries the chosen account.
    head->FieldByName(u"BankName"_s)->setProviderFlags(TProviderFlags(pfInWhere));
    TClientDataSet* lines = DeclareDataSet(this, u"CdsBalanceAdjustDtl"_s,
                                           {{u"Total", u"金额", ftBCD, 4, 0, money, moneyEdit},
                                            {u"SerialNo", u"单据编号", ftWideString, 30, fsKey | fsHidden},
                                            {u"PartnerId", u"", ftGuid, 38, fsKey | fsHidden},
                                            {u"Remark", u"明细摘要", ftWideString, 300},
                                            {u"PartnerName", u"往来单位", ftWideString, 60, fsRequired}});
    lines->FieldByName(u"PartnerName"_s)->setProviderFlags(TProviderFlags(pfInWhere));
    // AdsBalanceAdjustDtl is the head's nested dataset field that holds the lines, so both travel
    // in one packet. Within a bill a line is identified by its partner alone, which is why
    // ChecksFirst refuses a second line for the same partner. Editing and deleting have separate
    // shop tests because the head office may edit another shop's bill but not delete it.
    SetBillDataSets(head, lines,
                    {.LineField = u"AdsBalanceAdjustDtl"_s,
                     .LineKeyFields = {u"PartnerId"_s},
                     .ShopTest = TBillShopTest::ExceptHeadOffice,
                     .DeleteShopTest = TBillShopTest::EveryUser,
                     .LineAmountField = u"Total"_s,
                     .SignedAmounts = true});
}

bool TDmBalanceAdjust::IsAdvance(const QString& BillType) {
    return BillType == u"预收单" || BillType == u"预付单";
}

// Doubles as the check for a known type: a type outside the six raises, and the caller's prefix
// opens the message. A new bill type has to be added here, and in IsAdvance if it needs an
// account.
QString TDmBalanceAdjust::PartnerBookOf(const QString& BillType, const QString& ErrorPrefix) {
    if (BillType == u"应收初始化单" || BillType == u"应收调账单" || BillType == u"预收单")
        return u"下游批发商"_s;
    if (BillType == u"应付初始化单" || BillType == u"应付调账单" || BillType == u"预付单")
        return u"上游供货商"_s;
    throw EKvoError(ErrorPrefix + BillType);
}

void TDmBalanceAdjust::Open(const QString& BizBillType, const QString& BizSerialNo) {
    TDmBillModule::Open(BizBillType, BizSerialNo);
    const bool advance = IsAdvance(BizBillType);
    // Set on every Open, to true or false, because the fields outlive the bill: after a 预收单 the
    // same module may open an 应收调账单, which must not go on demanding an account. The name and the
    // id change together.
    CdsHead()->FieldByName(u"BankName"_s)->setRequired(advance);
    CdsHead()->FieldByName(u"BankId"_s)->setRequired(advance);
}

QVariant TDmBalanceAdjust::FetchBill(const QString& SerialNo) {
    return Erp()->GetBalanceAdjust(LoginId(), SerialNo);
}

QString TDmBalanceAdjust::SendDelta(const QVariant& Delta) {
    return Erp()->SetBalanceAdjust(LoginId(), Delta);
}

void TDmBalanceAdjust::SendApprove(const QString& SerialNo) {
    Erp()->ApproveBalanceAdjust(LoginId(), SerialNo);
}

void TDmBalanceAdjust::SendUnApprove(const QString& SerialNo) {
    Erp()->UnApproveBalanceAdjust(LoginId(), SerialNo);
}

void TDmBalanceAdjust::SendNote(const QString& SerialNo, const QString& Note) {
    Erp()->UpdateBalanceAdjustNote(LoginId(), SerialNo, Note);
}

// Corrections start at -1.00, the others at 10000.00.
void TDmBalanceAdjust::NewLine() {
    const QString type = BillType();
    // Called for its exception alone; the returned book is not used. An unknown type stops here,
    // before the new line gets an amount.
    PartnerBookOf(type, u"错误的单据类别: "_s);
    const bool correction = type == u"应收调账单" || type == u"应付调账单";
    SetFieldMoney(CdsLines()->FieldByName(u"Total"_s),
                  correction ? Currency::fromInt(-1) : Currency::fromInt(10000));
}

void TDmBalanceAdjust::ChecksFirst(TClientDataSet* DataSet) {
    if (DataSet != CdsLines()) return;
    TField* id = DataSet->FieldByName(u"PartnerId"_s);
    // A partner picked from a list already has an id and keeps it; a typed or imported line has
    // just a name, which is looked up in the book for the bill's type. This has to come before the
    // duplicate test, which compares ids.
    if (id->AsString().isEmpty()) {
        const QString book = PartnerBookOf(BillType(), u"错误的单据类型: "_s);
        TDmAddressBook* partners = book == u"下游批发商" ? Global().DmCustom() : Global().DmVendor();
        id->setAsString(partners->GetAddressBookId(DataSet->FieldByName(u"PartnerName"_s)->AsString()));
    }
    if (AnotherLineHas(DataSet, u"PartnerId"_s, id->AsString(), true)) throw EKvoError(u"往来单位不能重复"_s);
    const Currency total = FieldMoney(DataSet->FieldByName(u"Total"_s));
    // The stricter rule comes first, so a zero advance is told that it must be above zero. An
    // amount of -5.00 is refused on a 预付单 but accepted on an 应付调账单, where just zero is refused.
    if (IsAdvance(BillType()) && total <= Currency()) throw EKvoError(u"金额必须大于零"_s);
    if (total.isZero()) throw EKvoError(u"金额不能等于零"_s);
}
