/*
 * Adds payment to a bill module: pay lines nested in the head, the checks that make them add up to
 * the goods lines, and the member and shop figures shown on the head. A derived class calls
 * SetPayDataSet once its head exists; that call installs the pay line guards and the head's
 * calculation. On saving, BeforeHeadPost settles the pay lines against LinesTotal, and
 * m_paidInFull decides whether a shortfall is refused or let through. Member figures are cached in
 * m_members from one load to the next.
 */
#include "erp/workspace/DmPaidBillModule.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "erp/masterdata/DmAddressBook.h"
#include "platform/base/Errors.h"
#include "platform/data/Bcd.h"
#include "platform/data/ClientDataSet.h"

#include <QScopeGuard>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString Cash = u"现金"_s;
const QString Weixin = u"对公微信"_s;

} // namespace

TDmPaidBillModule::TDmPaidBillModule(QObject* Owner) : TDmBillModule(Owner) {}

// Declares the fields CalcHead writes by name, so a field renamed or dropped here must change
// there too.
void TDmPaidBillModule::DeclareFigures(TClientDataSet* Head) {
    auto calc = [Head](TFieldType type, const QString& name, int size, const QString& label) {
        TField* f = Head->AddField(type, name, size, fkCalculated);
        f->setDisplayLabel(label);
        if (type == ftCurrency) f->setDisplayFormat(u"###,###,###,##0.00"_s);
    };
    calc(ftWideString, u"NodeAddr"_s, 60, u"门店地址"_s);
    calc(ftWideString, u"NodeTel"_s, 30, u"门店电话"_s);
    calc(ftWideString, u"MemberClassName"_s, 30, u"会员级别"_s);
    calc(ftCurrency, u"SalesTotal"_s, 0, u"消费金额"_s);
    calc(ftCurrency, u"Bonuse"_s, 0, u"奖励金"_s);
    calc(ftCurrency, u"Funds"_s, 0, u"会员账户"_s);
}

void TDmPaidBillModule::SetPayDataSet(TClientDataSet* Pay, const QString& Field) {
    m_pay = Pay;
    m_payField = Field;
    TClientDataSet* head = CdsHead();
    Pay->setDataSetField(static_cast<TDataSetField*>(head->FieldByName(Field)));
    // Bill number and pay type together identify a pay line when changes are applied, which fits
    // one line per pay type.
    for (const QString& name : {u"SerialNo"_s, u"PayType"_s})
        if (TField* f = Pay->FindField(name)) f->setProviderFlags(f->ProviderFlags() | pfInKey);
    // A pay line is added with the right alone; changing or removing one is editing the bill.
    Pay->BeforeInsert = [this](TDataSet*) { CheckBillRight(u"编辑"_s, BillNodeId()); };
    Pay->BeforeEdit = [this](TDataSet*) { CheckPayEditable(); };
    Pay->BeforeDelete = [this](TDataSet*) { CheckPayEditable(); };
    Pay->BeforePost = [this](TDataSet*) { PostChecks(m_pay); };
    head->OnCalcFields = [this](TDataSet*) { CalcHead(); };
}

QVariant TDmPaidBillModule::FetchBill(const QString& SerialNo) {
    // Emptied before the fetch, so that calculating the newly loaded head cannot pick up figures
    // from the previous load.
    m_members.clear();
    return FetchPaidBill(SerialNo);
}

// The bill's own state is checked first, then the current pay line, so the cursor must stand on
// the line about to change.
void TDmPaidBillModule::CheckPayEditable() {
    CheckEditable();
    if (m_pay->FieldByName(u"PayType"_s)->AsString() == Weixin)
        throw EKvoError(u"支付方式为对公微信的记录，由系统在微信支付时自动生成，不能被人工编辑"_s);
}

void TDmPaidBillModule::ChecksLast(TClientDataSet* DataSet) {
    // Other data sets pass through here as well; only pay lines have an amount to check.
    if (DataSet != m_pay) return;
    if (FieldMoney(m_pay->FieldByName(u"PayTotal"_s)) <= Currency()) {
        m_pay->FocusControl(m_pay->FieldByName(u"PayTotal"_s));
        throw EKvoError(u"支付金额必须大于0"_s);
    }
}

Currency TDmPaidBillModule::LinesTotal() const {
    TClientDataSet* lines = CdsLines();
    Currency total;
    TField* q = lines->FieldByName(u"Quantity"_s);
    TField* p = lines->FieldByName(u"Price"_s);
    for (int row = 0, rows = lines->DisplayRowCount(); row < rows; ++row)
        lines->WithDisplayRow(row, [&] { total += FieldMoney(p) * Currency::fromInt(q->AsLargeInt()); });
    return total;
}

bool TDmPaidBillModule::LocatePay(const QString& PayType) const {
    return m_pay->Active() && !m_pay->IsEmpty() && m_pay->Locate(u"PayType"_s, PayType);
}

// The save's step between the lines and the head: the pay lines posted, the automatic cash line
// when nothing was paid, and the pay lines with the debt making up the bill.
void TDmPaidBillModule::BeforeHeadPost() {
    const Currency amount = LinesTotal();
    // A pay line still being edited is posted first, so that it has passed its checks before the
    // amounts are compared.
    if (IsEditing(m_pay)) m_pay->Post();
    const Currency debt = FieldMoney(CdsHead()->FindField(u"Debt"_s));
    if (!m_paidInFull) {
        // A partial save accepts less than the bill but not more: with lines of 100 and a debt of
        // 30, payments of 50 pass and payments of 80 are refused.
        if (debt + PayTotal() > amount) throw EKvoError(u"支付金额不能超过单据金额"_s);
        return;
    }
    // With lines of 100, a debt of 30 and no pay line, a cash line of 70 is added and the
    // comparison below holds. When the debt covers everything no line is added, since ChecksLast
    // refuses a zero amount. An existing pay line is never topped up: 50 paid against those 70
    // ends in the mismatch error.
    if (m_pay->IsEmpty() && amount - debt > Currency()) {
        m_pay->Append();
        m_pay->FieldByName(u"PayType"_s)->setAsString(Cash);
        m_pay->FieldByName(u"PayTotal"_s)->setAsBCD(TBcd::fromCurrency(amount - debt));
        m_pay->Post();
    }
    if (debt + PayTotal() != amount) throw EKvoError(PayMismatch());
}

void TDmPaidBillModule::BeforeSend(const QString& BillNode) {
    Q_UNUSED(BillNode)
    TClientDataSet* head = CdsHead();
    if (head->IsEmpty()) return;
    const bool member = !head->FieldByName(u"MemberId"_s)->AsString().trimmed().isEmpty();
    // Each LocatePay that finds its type leaves the pay cursor on that line.
    if (!member && (LocatePay(u"会员储蓄金"_s) || LocatePay(u"会员奖励金"_s)))
        throw EKvoError(u"支付方式为会员储蓄金的情况下，必须填写会员手机号"_s);
}

void TDmPaidBillModule::DeleteOtherLines() {
    // Collected money stays on its bill: nothing is deleted then.
    if (LocatePay(Weixin)) throw EKvoError(u"单据已经使用对公微信收款，不能删除"_s);
    // An open edit is dropped rather than posted, as its line is about to go and might not pass
    // the checks.
    if (IsEditing(m_pay)) m_pay->Cancel();
    while (!m_pay->IsEmpty()) {
        m_pay->First();
        m_pay->Delete();
    }
}

void TDmPaidBillModule::SetPaymentsSoFar() {
    m_paidInFull = false;
    // The guard puts the flag back even when SetBill throws; otherwise later ordinary saves would
    // accept underpaid bills.
    const auto restore = qScopeGuard([this] { m_paidInFull = true; });
    SetBill(false);
}

std::optional<TDmPaidBillModule::TMemberMoney> TDmPaidBillModule::MemberMoney(const QString& PayType) const {
    const TClientDataSet* head = CdsHead();
    if (!SpendsMemberMoney() || head->FieldByName(u"MemberId"_s)->AsString().trimmed().isEmpty()) return {};
    // The server's words when it refuses the same at approval.
    if (PayType == u"会员奖励金")
        return TMemberMoney{FieldMoney(head->FieldByName(u"Bonuse"_s)), u"会员奖励金余额不足"_s};
    if (PayType == u"会员储蓄金")
        return TMemberMoney{FieldMoney(head->FieldByName(u"Funds"_s)), u"会员账户余额不足"_s};
    return {};
}

void TDmPaidBillModule::TakeWeixinPayLine() {
    TakeWeixinLine(m_pay, m_payField);
}

void TDmPaidBillModule::CalcHead() {
    TClientDataSet* head = CdsHead();
    const QString node = head->FieldByName(u"NodeId"_s)->AsString();
    if (!node.isEmpty()) {
        try {
            TDmAddressBook* shops = Global().DmNode();
            head->FieldByName(u"NodeAddr"_s)->setAsString(shops->GetAddressBookAddr(node));
            head->FieldByName(u"NodeTel"_s)->setAsString(shops->GetAddressBookTel(node));
        } catch (const EKvoError&) {
            // A shop the cache does not know shows no address; the bill itself is unaffected.
        }
    }
    const QString member = head->FieldByName(u"MemberId"_s)->AsString().trimmed();
    TFigures figures;
    if (!member.isEmpty()) {
        auto it = m_members.constFind(member);
        if (it == m_members.constEnd()) {
            try {
                TClientDataSet overview;
                overview.setData(UnpackVariant(Erp()->GetMemberOverView(
                                                   LoginId(), FilterEquals(u"MemberId"_s, member), QString()))
                                     .toByteArray());
                if (!overview.IsEmpty()) {
                    figures.ClassName = overview.FieldByName(u"MemberClassName"_s)->AsString();
                    figures.SalesTotal = FieldMoney(overview.FieldByName(u"SalesTotal"_s));
                    figures.Bonuse = FieldMoney(overview.FieldByName(u"Bonuse"_s));
                    figures.Funds = FieldMoney(overview.FieldByName(u"Funds"_s));
                }
            } catch (const EKvoError&) {
                // Figures the server does not answer show as none; the bill itself is unaffected.
            }
            // Stored even when the server failed or knew no such member, so recalculating the head
            // does not repeat the call; the empty figures then stay until the next FetchBill.
            it = m_members.insert(member, figures);
        }
        figures = *it;
    }
    // Written on every calculation, so removing the member resets the figures to blank and zero.
    head->FieldByName(u"MemberClassName"_s)->setAsString(figures.ClassName);
    head->FieldByName(u"SalesTotal"_s)->setAsCurrency(figures.SalesTotal);
    head->FieldByName(u"Bonuse"_s)->setAsCurrency(figures.Bonuse);
    head->FieldByName(u"Funds"_s)->setAsCurrency(figures.Funds);
}
