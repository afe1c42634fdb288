/*
 * Declares the head and line data sets of a daily takings bill, hands both to the bill base with
 * the rules it is to keep, and answers the base's hooks with the matching web service calls under
 * the user's login id. Fetching, saving, approving and annotating thus run through the base and
 * only reach the server here. The refresh works on the lines alone: it empties them, asks the
 * server for the summed pay records of the head's shop and day, and writes them back as new lines.
 * Nothing is saved by it; the new lines wait for the next save of the bill.
 */
#include "erp/finance/DmIncomeDayEnd.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "toolkit/FieldSpec.h"

#include <QDate>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

// The head carries its lines in the nested field AdsIncomeDayEndDtl, so the name in LineField must
// stay the same as in the declaration above it. IncBillType and PayType together tell the lines of
// a bill apart; with PayType alone, two bill types paid the same way would clash.
TDmIncomeDayEnd::TDmIncomeDayEnd(QObject* Owner) : TDmBillModule(Owner) {
    const char16_t* money = u"###,###,###,##0.00";
    const char16_t* moneyEdit = u"###########0.00";
    TClientDataSet* head =
        DeclareDataSet(this, u"CdsIncomeDayEnd"_s,
                       {{u"SerialNo", u"单据编号", ftWideString, 30, fsKey},
                        {u"NodeId", u"", ftGuid, 38, fsHidden},
                        {u"BillType", u"单据类别", ftWideString, 30, fsRequired},
                        {u"BillDate", u"单据日期", ftDateTime, 0, fsRequired, u"yyyy-mm-dd"},
                        {u"Total", u"金额", ftBCD, 4, 0, money, moneyEdit},
                        {u"Handler", u"经手人", ftWideString, 30, fsRequired},
                        {u"Note", u"备注", ftWideString, 300},
                        {u"State", u"状态", ftWideString, 10, fsKey | fsRequired},
                        {u"ModifyUser", u"制单人", ftWideString, 30},
                        {u"ModifyTime", u"制单时间", ftDateTime},
                        {u"ApproveUser", u"审核人", ftWideString, 30},
                        {u"Approvetime", u"审核时间", ftDateTime},
                        {u"NodeName", u"门店", ftWideString, 60, fsNotSent | fsRequired},
                        {u"AdsIncomeDayEndDtl", u"", ftDataSet}});
    TClientDataSet* lines = DeclareDataSet(this, u"CdsIncomeDayEndDtl"_s,
                                           {{u"SerialNo", u"单据编号", ftWideString, 30, fsKey | fsHidden},
                                            {u"IncBillType", u"日结单据类别", ftWideString, 30, fsKey},
                                            {u"PayType", u"支付方式", ftWideString, 30, fsKey | fsRequired},
                                            {u"Total", u"金额", ftBCD, 4, fsRequired, money, moneyEdit},
                                            {u"Remark", u"明细摘要", ftWideString, 300}});
    SetBillDataSets(head, lines,
                    {.LineField = u"AdsIncomeDayEndDtl"_s,
                     .LineKeyFields = {u"IncBillType"_s, u"PayType"_s},
                     .ShopTest = TBillShopTest::EveryUser,
                     .LineAmountField = u"Total"_s,
                     .SignedAmounts = true});
}

QVariant TDmIncomeDayEnd::FetchBill(const QString& SerialNo) {
    return Erp()->GetIncomeDayEnd(LoginId(), SerialNo);
}

QString TDmIncomeDayEnd::SendDelta(const QVariant& Delta) {
    return Erp()->SetIncomeDayEnd(LoginId(), Delta);
}

void TDmIncomeDayEnd::SendApprove(const QString& SerialNo) {
    Erp()->ApproveIncomeDayEnd(LoginId(), SerialNo);
}

void TDmIncomeDayEnd::SendUnApprove(const QString& SerialNo) {
    Erp()->UnApproveIncomeDayEnd(LoginId(), SerialNo);
}

void TDmIncomeDayEnd::SendNote(const QString& SerialNo, const QString& Note) {
    Erp()->UpdateIncomeDayEndNote(LoginId(), SerialNo, Note);
}

// Negative amounts pass; only the size is bounded.
void TDmIncomeDayEnd::ChecksFirst(TClientDataSet* DataSet) {
    // There is no test for head or lines here because both data sets have a Total field, so the
    // bound holds for whichever of them is passed in.
    TField* total = DataSet->FieldByName(u"Total"_s);
    const Currency amount = FieldMoney(total);
    // The limits themselves pass: 10000000 and -10000000 are accepted, 10000000.01 and
    // -10000000.01 are refused. The focus moves to the amount before the throw, so the user lands
    // on the field the message names.
    if (amount > Currency::fromInt(10000000) || amount < -Currency::fromInt(10000000)) {
        DataSet->FocusControl(total);
        throw EKvoError(total->DisplayLabel() + u" 数值太大"_s);
    }
}

// Both bounds carry the same day text, in the year-month-day form the filter is written in. The
// two member pay types are excluded by their exact names, so a renamed pay type would turn up in
// the refreshed lines.
QString TDmIncomeDayEnd::PayFilter(const QDate& BillDate, const QString& NodeId) {
    const QString d = BillDate.toString(u"yyyy-MM-dd"_s);
    return u"(BillDate >= '"_s + d + u"') and (BillDate <= '"_s + d + u"') and (NodeId = '"_s + NodeId +
           u"') and "_s + u" (PayType <> '"_s + u"会员储蓄金"_s + u"') and (PayType <> '"_s +
           u"会员奖励金"_s + u"') "_s;
}

void TDmIncomeDayEnd::RefreshDtl() {
    TClientDataSet* head = CdsHead();
    TClientDataSet* lines = CdsLines();
    // A half-typed line is dropped rather than posted: it is about to be deleted anyway, and its
    // checks could stop the refresh.
    if (IsEditing(lines)) lines->Cancel();
    {
        // This scope closes before the server is asked; the refill below opens its own.
        TQuietScope quiet(lines, qsControlsOnly);
        // Going back to the first row each time makes the starting position of the cursor
        // irrelevant, and an empty bill skips the loop.
        while (!lines->IsEmpty()) {
            lines->First();
            lines->Delete();
        }
    }
    const QString node = head->FieldByName(u"NodeId"_s)->AsString();
    // The shop's id goes into the filter as it stands: it must be an id, never text.
    static const QRegularExpression guid(u"^\\{[0-9A-Fa-f-]{36}\\}$"_s);
    // Braces around 36 hex digits or hyphens are required, 38 characters in all, so a quote in the
    // id cannot end the quoted text in the filter. An empty id fails the same test, hence the
    // message about a blank shop.
    if (!guid.match(node).hasMatch()) throw EKvoError(u"门店 不能空白"_s);
    const QDate day = head->FieldByName(u"BillDate"_s)->AsDateTime().date();
    TClientDataSet pay;
    pay.setData(
        UnpackVariant(Erp()->GetPay(LoginId(), PayFilter(day, node), PaySelectFields())).toByteArray());
    TQuietScope quiet(lines, qsControlsOnly);
    for (pay.First(); !pay.Eof(); pay.Next()) {
        const Currency sum = FieldMoney(pay.FieldByName(u"PayTotal"_s));
        // Takings that cancel out get no line: 300 taken and 300 refunded sum to 0 and are
        // skipped, while 200 taken and 350 refunded give a line of -150.
        if (sum.isZero()) continue;
        lines->Append();
        lines->FieldByName(u"IncBillType"_s)->setAsString(pay.FieldByName(u"BillType"_s)->AsString());
        lines->FieldByName(u"PayType"_s)->setAsString(pay.FieldByName(u"PayType"_s)->AsString());
        SetFieldMoney(lines->FieldByName(u"Total"_s), sum);
        lines->Post();
    }
}
