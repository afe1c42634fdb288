/*
 * Edits one bill that books shops' daily takings into a bank account. The constructor declares
 * head and lines and registers them with the bill base, whose Fetch and Send overrides go to the
 * server under the current login. Lines come from AppendOnway, which copies a row of takings not
 * yet booked and proposes its whole remaining amount; the user may then lower it. ChecksFirst
 * refuses a second line for the same daily bill and pay type and keeps the amount within what
 * remains.
 */
#include "erp/finance/DmIncomeArrive.h"

#include "core/KvoErpWeb.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/ColumnValues.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

TDmIncomeArrive::TDmIncomeArrive(QObject* Owner) : TDmBillModule(Owner) {
    const char16_t* money = u"###,###,###,##0.00";
    const char16_t* moneyEdit = u"############0.00";
    TClientDataSet* head =
        DeclareDataSet(this, u"CdsIncomeArrive"_s,
                       {{u"NodeId", u"", ftGuid, 38, fsHidden},
                        {u"NodeName", u"门店", ftWideString, 60, fsNotSent | fsRequired},
                        {u"SerialNo", u"单据编号", ftWideString, 30, fsKey},
                        {u"BillType", u"单据类别", ftWideString, 30},
                        {u"BillDate", u"单据日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
                        {u"BankId", u"", ftGuid, 38, fsHidden},
                        {u"BankName", u"银行账户", ftWideString, 30, fsNotSent | fsRequired},
                        {u"Total", u"金额", ftBCD, 4, 0, money, moneyEdit},
                        {u"Note", u"备注", ftWideString, 300},
                        {u"State", u"状态", ftWideString, 10, fsKey},
                        {u"Handler", u"经手人", ftWideString, 30, fsRequired},
                        {u"ModifyUser", u"制单人", ftWideString, 30},
                        {u"ModifyTime", u"制单时间", ftDateTime},
                        {u"ApproveUser", u"审核人", ftWideString, 30},
                        {u"Approvetime", u"审核时间", ftDateTime},
                        {u"AdsIncomeArriveDtl", u"", ftDataSet}});
    // One daily bill can appear several times, once per pay type, so both IncSerialNo and PayType
    // are key fields. IncRemainTotal is kept on the line beside DecTotal because ChecksFirst
    // measures the one against the other.
    TClientDataSet* lines =
        DeclareDataSet(this, u"CdsIncomeArriveDtl"_s,
                       {{u"SerialNo", u"", ftWideString, 30, fsKey | fsHidden},
                        {u"IncSerialNo", u"日结单号", ftWideString, 30, fsKey},
                        {u"IncBillType", u"日结单据类别", ftWideString, 30},
                        {u"IncBillDate", u"日结日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
                        {u"PartnerId", u"", ftGuid, 38, fsHidden},
                        {u"PartnerName", u"往来单位", ftWideString, 60, fsRequired},
                        {u"PayType", u"支付方式", ftWideString, 30, fsKey},
                        {u"IncRemainTotal", u"待入账金额", ftBCD, 4, 0, money, moneyEdit},
                        {u"DecTotal", u"本次入账金额", ftBCD, 4, fsRequired, money, moneyEdit},
                        {u"Remark", u"明细摘要", ftWideString, 300}});
    // The shop's name goes back only to find the line again.
    lines->FieldByName(u"PartnerName"_s)->setProviderFlags(TProviderFlags(pfInWhere));
    // LineKeyFields repeats the fsKey fields of the lines without SerialNo, and ChecksFirst
    // compares the same pair; a change to one has to reach all three. Amounts are signed because a
    // daily bill may have a negative remainder, which is booked with a negative amount.
    SetBillDataSets(head, lines,
                    {.LineField = u"AdsIncomeArriveDtl"_s,
                     .LineKeyFields = {u"IncSerialNo"_s, u"PayType"_s},
                     .ShopTest = TBillShopTest::EveryUser,
                     .LineAmountField = u"DecTotal"_s,
                     .SignedAmounts = true});
}

QVariant TDmIncomeArrive::FetchBill(const QString& SerialNo) {
    return Erp()->GetIncomeArrive(LoginId(), SerialNo);
}

QString TDmIncomeArrive::SendDelta(const QVariant& Delta) {
    return Erp()->SetIncomeArrive(LoginId(), Delta);
}

void TDmIncomeArrive::SendApprove(const QString& SerialNo) {
    Erp()->ApproveIncomeArrive(LoginId(), SerialNo);
}

void TDmIncomeArrive::SendUnApprove(const QString& SerialNo) {
    Erp()->UnApproveIncomeArrive(LoginId(), SerialNo);
}

void TDmIncomeArrive::SendNote(const QString& SerialNo, const QString& Note) {
    Erp()->UpdateIncomeArriveNote(LoginId(), SerialNo, Note);
}

// Reads the current record of Row, which must have the four copied fields as well as NodeId,
// NodeName and IncRemainTotal. Row itself is not changed.
void TDmIncomeArrive::AppendOnway(TClientDataSet* Row) {
    TClientDataSet* lines = CdsLines();
    lines->Append();
    for (const QString& f : {u"IncSerialNo"_s, u"IncBillType"_s, u"IncBillDate"_s, u"PayType"_s})
        lines->FieldByName(f)->setValue(Row->FieldByName(f)->Value());
    // The names differ between the two datasets: the shop of the takings row becomes the partner
    // of the line.
    lines->FieldByName(u"PartnerId"_s)->setAsString(Row->FieldByName(u"NodeId"_s)->AsString());
    lines->FieldByName(u"PartnerName"_s)->setAsString(Row->FieldByName(u"NodeName"_s)->AsString());
    const Currency remain = FieldMoney(Row->FieldByName(u"IncRemainTotal"_s));
    SetFieldMoney(lines->FieldByName(u"IncRemainTotal"_s), remain);
    // Proposing the full remainder gives an amount with the right sign and within the limit: a
    // remainder of 320.00 starts as 320.00, one of -15.00 as -15.00.
    SetFieldMoney(lines->FieldByName(u"DecTotal"_s), remain);
    lines->Post();
}

void TDmIncomeArrive::ChecksFirst(TClientDataSet* DataSet) {
    if (DataSet != CdsLines()) return;
    const QString serial = DataSet->FieldByName(u"IncSerialNo"_s)->AsString();
    const QString pay = DataSet->FieldByName(u"PayType"_s)->AsString();
    const int current = DataSet->CurrentDisplayRow();
    const TColumnValues serials = DataSet->ReadColumn(DataSet->FieldByName(u"IncSerialNo"_s));
    const TColumnValues pays = DataSet->ReadColumn(DataSet->FieldByName(u"PayType"_s));
    for (size_t row = 0; row < serials.size(); ++row) {
        // Skips the line being checked, which would otherwise match itself, and rows lacking a
        // bill number or pay type, which cannot be duplicates.
        if (int(row) == current || serials.isNull(row) || pays.isNull(row)) continue;
        // Both parts must match, ignoring letter case. Cash and card takings of one daily bill may
        // stand on two lines; two cash lines of that bill may not.
        if (serials.texts[row].compare(serial, Qt::CaseInsensitive) == 0 &&
            pays.texts[row].compare(pay, Qt::CaseInsensitive) == 0)
            throw EKvoError(u"相同日结单据编号的支付方式不能重复"_s);
    }
    // The amount booked follows the sign of what is left and never goes beyond it.
    const Currency dec = FieldMoney(DataSet->FieldByName(u"DecTotal"_s));
    const Currency remain = FieldMoney(DataSet->FieldByName(u"IncRemainTotal"_s));
    // With 100.00 left, 0.01 up to and including 100.00 is accepted, while 0.00 and 100.01 are
    // refused. A smaller amount is a partial booking.
    if (remain > Currency()) {
        if (dec <= Currency()) throw EKvoError(u"本次入账金额必须大于零"_s);
        if (dec > remain) throw EKvoError(u"本次入账金额必须小于未入账金额"_s);
    } else if (remain < Currency()) {
        // The mirror image for a negative remainder: with -50.00 left, amounts from -50.00 to
        // -0.01 pass, while 0.00 and -50.01 are refused. The comparisons turn round because going
        // beyond the remainder here means being smaller than it.
        if (dec >= Currency()) throw EKvoError(u"本次入账金额必须小于零"_s);
        if (dec < remain) throw EKvoError(u"本次入账金额必须大于或等于未入账金额"_s);
    }
}
