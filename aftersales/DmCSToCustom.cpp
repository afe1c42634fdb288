/*
 * Keeps the pick-up record of a work order, a head with its pay lines, and checks it against the
 * order before a save. Open fixes the shop and the order number, and the base module drives
 * loading, saving and approving through the overrides here. BeforeHeadPost does the main work: it
 * reads the order again, settles the pay lines according to who is charged, and writes the total.
 * The shop id and the cash flag are the state these steps share, so both must be right before a
 * save starts.
 */
#include "aftersales/DmCSToCustom.h"

#include "core/DmGlobal.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "erp/workspace/DmBill.h"
#include "platform/base/Errors.h"
#include "platform/data/Bcd.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

#include <QScopeGuard>
#include <tuple>

using namespace Qt::StringLiterals;

namespace {

const char16_t* PickUpMoneyEdit = u"###########0.00";
const QString Cash = u"现金"_s;
// CheckPayEditable compares this text exactly with the line's pay type, so it has to match what
// the server writes.
const QString Weixin = u"对公微信"_s;

} // namespace

TDmCSToCustom::TDmCSToCustom(QObject* Owner) : TDmBillModule(Owner) {
    TClientDataSet* head =
        DeclareDataSet(this, u"CdsCSToCustom"_s,
                       {{u"NodeId", u"", ftGuid, 38, fsRequired | fsHidden},
                        {u"SerialNo", u"", ftWideString, 30, fsKey},
                        {u"ToCustomDate", u"取机日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
                        {u"Total", u"合计费用", ftBCD, 4, 0, MoneyDisplayFormat, PickUpMoneyEdit},
                        {u"RealFee", u"实收费用", ftBCD, 4, 0, MoneyDisplayFormat, PickUpMoneyEdit},
                        {u"Handler", u"经手人", ftWideString, 30, fsRequired},
                        {u"Note", u"取机备注", ftWideString, 300},
                        {u"State", u"状态", ftWideString, 10, fsKey},
                        {u"ModifyUser", u"取机制单人", ftWideString, 30},
                        {u"ModifyTime", u"", ftDateTime},
                        {u"ApproveUser", u"", ftWideString, 30},
                        {u"ApproveTime", u"", ftDateTime},
                        {u"AdsCSToCustomPay", u"", ftDataSet}});
    // Calculated fields are filled on the client by OnCalcFields and are not part of the saved
    // data.
    for (const auto& [name, label, size] :
         {std::tuple{u"NodeTel"_s, u"门店电话"_s, 30}, {u"NodeAddr"_s, u"门店地址"_s, 60}}) {
        TField* f = head->AddField(ftWideString, name, size, fkCalculated);
        f->setDisplayLabel(label);
    }
    TClientDataSet* pay =
        DeclareDataSet(this, u"CdsCSToCustomPay"_s,
                       {{u"SerialNo", u"", ftWideString, 30, fsKey | fsHidden},
                        {u"PayType", u"支付方式", ftWideString, 30, fsKey},
                        {u"PayTotal", u"支付金额", ftBCD, 4, 0, MoneyDisplayFormat, PickUpMoneyEdit}});
    // Lines are optional because a dealer's order, or one with a fee of 0, is saved without pay
    // lines.
    SetBillDataSets(head, pay,
                    {.LineField = u"AdsCSToCustomPay"_s,
                     .LineKeyFields = {u"PayType"_s},
                     .ShopTest = TBillShopTest::EveryUser,
                     .TotalField = QString(),
                     .DateField = u"ToCustomDate"_s,
                     .LinesOptional = true});
    head->OnCalcFields = [this](TDataSet*) { CalcShopContact(); };
    // The WeChat line is the provider's: nobody changes or removes it by hand.
    auto baseEdit = pay->BeforeEdit;
    // The handler already in place is kept and run first, so this must come after SetBillDataSets.
    // Assigning BeforeEdit again without chaining would drop both checks.
    pay->BeforeEdit = [this, baseEdit](TDataSet* DataSet) {
        baseEdit(DataSet);
        CheckPayEditable();
    };
    auto baseDelete = pay->BeforeDelete;
    // Deleting does not pass through BeforeEdit, so it needs the same guard of its own.
    pay->BeforeDelete = [this, baseDelete](TDataSet* DataSet) {
        baseDelete(DataSet);
        CheckPayEditable();
    };
}

void TDmCSToCustom::Open(const QString& NodeId, const QString& CSFromCustomBillType,
                         const QString& CSFromCustomSerialNo) {
    // Set before the base Open, since NewHead and OwnShopNodeId read it.
    m_nodeId = NodeId;
    TDmBillModule::Open(CSFromCustomBillType, CSFromCustomSerialNo);
}

QVariant TDmCSToCustom::FetchBill(const QString& SerialNo) {
    return Erp()->GetCSToCustom(LoginId(), SerialNo);
}

// The pick-up has no number of its own: a save reopens it under the order's.
QString TDmCSToCustom::SendDelta(const QVariant& Delta) {
    Erp()->SetCSToCustom(LoginId(), Delta);
    return SerialNo();
}

void TDmCSToCustom::SendApprove(const QString& SerialNo) {
    Erp()->ApproveCSToCustom(LoginId(), SerialNo);
}

void TDmCSToCustom::SendUnApprove(const QString& SerialNo) {
    Erp()->UnApproveCSToCustom(LoginId(), SerialNo);
}

void TDmCSToCustom::SendNote(const QString& SerialNo, const QString& Note) {
    Erp()->UpdateCSToCustomNote(LoginId(), SerialNo, Note);
}

// The new head takes the order's own shop and number as its key. The fee starts at 0 instead of
// null, and the date comes from the server's clock with the time cut off: 14:35 becomes 0:00 of
// the same day.
void TDmCSToCustom::NewHead() {
    TClientDataSet* head = CdsHead();
    head->FieldByName(u"NodeId"_s)->setAsString(m_nodeId);
    head->FieldByName(u"SerialNo"_s)->setAsString(SerialNo());
    head->FieldByName(u"RealFee"_s)->setAsCurrency(Currency());
    head->FieldByName(u"ToCustomDate"_s)
        ->setAsDateTime(QDateTime(Global().RapidServerTime().date(), QTime(0, 0)));
}

void TDmCSToCustom::SetCSToCustomForPayment() {
    m_cashForTheFee = false;
    // The guard also runs when SetBill throws. Otherwise the flag would stay off and later
    // ordinary saves would no longer add the cash line.
    const auto restore = qScopeGuard([this] { m_cashForTheFee = true; });
    SetBill(false);
}

// Tests the current line, so the cursor must stand on the line about to be changed.
void TDmCSToCustom::CheckPayEditable() {
    if (CdsLines()->FieldByName(u"PayType"_s)->AsString() == Weixin)
        throw EKvoError(u"支付方式为对公微信的记录，由系统在微信支付时自动生成，不能被人工编辑"_s);
}

// The head passes unchecked. For a pay line, 0.01 is accepted while 0.00 and negative amounts are
// refused, with the focus moved to the amount first.
void TDmCSToCustom::ChecksLast(TClientDataSet* DataSet) {
    if (DataSet != CdsLines()) return;
    if (FieldMoney(DataSet->FieldByName(u"PayTotal"_s)) <= Currency()) {
        DataSet->FocusControl(DataSet->FieldByName(u"PayTotal"_s));
        throw EKvoError(u"支付金额必须大于0"_s);
    }
}

// A closed or empty head counts as not saved, and so does an open edit on either data set.
bool TDmCSToCustom::IsSaved() const {
    TClientDataSet* head = CdsHead();
    return head->Active() && !head->IsEmpty() && !IsEditing(head) && !IsEditing(CdsLines()) &&
           head->ChangeCount() == 0;
}

// Despite being const, a successful search moves the cursor to the line found.
bool TDmCSToCustom::LocatePay(const QString& PayType) const {
    TClientDataSet* pay = CdsLines();
    return pay->Active() && !pay->IsEmpty() && pay->Locate(u"PayType"_s, PayType);
}

// Measured against RealFee, the amount charged, and not against Total.
Currency TDmCSToCustom::PayRest() const {
    return PayRestOf(CdsLines(), FieldMoney(CdsHead()->FieldByName(u"RealFee"_s)));
}

// The save's steps between the pay lines and the head: the hand-over not before the acceptance,
// the customer's payments never passing the fee (or the dealer paying through his receivables),
// and the total the order's steps make. Payments short of the fee are saved: the fee may be split
// over pay types one at a time, and only its approval wants it paid in full.
void TDmCSToCustom::BeforeHeadPost() {
    TClientDataSet* head = CdsHead();
    TClientDataSet* pay = CdsLines();
    // With nothing pending, stop here: going on would query the server and put an untouched head
    // into edit.
    if (!IsEditing(head) && !IsEditing(pay) && head->ChangeCount() == 0) return;
    TDmBill bill(this);
    bill.QueryCSBill(
        u"(%1 and %2)"_s.arg(FilterEquals(u"NodeId"_s, m_nodeId), FilterEquals(u"SerialNo"_s, SerialNo())));
    TClientDataSet* order = bill.CdsCSBill();
    if (order->IsEmpty()) throw EKvoError(u"没有找到售后工单：%1"_s.arg(SerialNo()));
    const QDate accepted = order->FieldByName(u"BillDate"_s)->AsDateTime().date();
    const QDateTime handed = head->FieldByName(u"ToCustomDate"_s)->AsDateTime();
    // Whole days are compared. Accepted on 5 May, a pick-up on 5 May passes and one on 4 May is
    // refused, as is a missing date.
    if (!handed.isValid() || handed.date() < accepted) throw EKvoError(u"取机日期不能早于受理日期"_s);
    const Currency fee = FieldMoney(head->FieldByName(u"RealFee"_s));
    if (order->FieldByName(u"SellerId"_s)->AsString().isEmpty()) {
        // An open line is posted first so that the emptiness test and PayTotal take it into
        // account.
        if (IsEditing(pay)) pay->Post();
        // With a fee of 80.00 and no lines, a cash line of 80.00 is added. With one line of 50.00
        // nothing is added and 30.00 stays unpaid; with 90.00 the save is refused. A fee of 0 gets
        // no line, as ChecksLast rejects a zero payment.
        if (pay->IsEmpty() && fee > Currency() && m_cashForTheFee) {
            pay->Append();
            pay->FieldByName(u"PayType"_s)->setAsString(Cash);
            pay->FieldByName(u"PayTotal"_s)->setAsBCD(TBcd::fromCurrency(fee));
            pay->Post();
        }
        if (PayTotal() > fee) throw EKvoError(u"支付金额不能超过实收费用"_s);
    } else {
        // A dealer is charged through his receivables.
        if (IsEditing(pay)) pay->Cancel();
        while (!pay->IsEmpty()) {
            pay->First();
            pay->Delete();
        }
    }
    const QString mode = order->FieldByName(u"ProcessMode"_s)->AsString();
    // 自修 with labour 100.00 and parts 45.50 gives 145.50; 返厂 takes the manufacturer's fee; another
    // mode leaves 0.
    Currency total;
    if (mode == u"自修")
        total =
            FieldMoney(order->FieldByName(u"LaborFee"_s)) + FieldMoney(order->FieldByName(u"UsePartFee"_s));
    else if (mode == u"返厂")
        total = FieldMoney(order->FieldByName(u"FactoryFee"_s));
    // When only a pay line was changed the head is not in edit yet, and Total could not be set.
    if (!IsEditing(head)) head->Edit();
    head->FieldByName(u"Total"_s)->setAsBCD(TBcd::fromCurrency(total));
}
