/*
 * Builds the three data sets of a till bill, namely head, lines and pay lines, and registers them
 * with the paid-bill base. Server traffic goes through short overrides, while the rules of the
 * counter sit in two places. ChecksLast judges a single record, such as a line's depot or the sign
 * of the debt, and BeforeSend judges how debt, member and bill type fit together before the bill
 * leaves. The depot remembered by SetLineDepot is copied into new lines by NewLine.
 */
#include "erp/retail/DmRetail.h"

#include "core/KvoErpWeb.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

namespace {

// Compared with BillType() as whole texts, so they must match the bill types character by
// character. Any other type counts as neither sale nor return.
const QString Sale = u"零售出库单"_s;
const QString Return = u"零售退货入库单"_s;

} // namespace

TDmRetail::TDmRetail(QObject* Owner) : TDmPaidBillModule(Owner) {
    // One pair of formats serves all money fields: 1234.5 is shown as 1,234.50 but edited as
    // 1234.50, without separators to type around. The pointers refer to literals and so stay valid
    // after the constructor ends.
    const char16_t* money = u"###,###,###,##0.00";
    const char16_t* moneyEdit = u"###########0.00";
    TClientDataSet* head =
        DeclareDataSet(this, u"CdsRetail"_s,
                       {{u"IndentSerialNo", u"订单编号", ftWideString, 30, fsHidden},
                        {u"SerialNo", u"单据编号", ftWideString, 30, fsKey},
                        {u"BillType", u"单据类别", ftWideString, 30, fsRequired},
                        {u"BillDate", u"单据日期", ftDateTime, 0, fsRequired, u"yyyy-mm-dd"},
                        {u"NodeId", u"", ftGuid, 38},
                        {u"CustomName", u"顾客姓名", ftWideString, 60},
                        {u"Debt", u"赊欠金额", ftBCD, 4, 0, money, moneyEdit},
                        {u"Total", u"金额", ftBCD, 4, 0, money, moneyEdit},
                        {u"Handler", u"经手人", ftWideString, 30, fsRequired},
                        {u"Note", u"备注", ftWideString, 300},
                        {u"State", u"状态", ftWideString, 10, fsKey | fsRequired},
                        {u"ModifyTime", u"制单时间", ftDateTime},
                        {u"ModifyUser", u"制单人", ftWideString, 30},
                        {u"ApproveTime", u"审核时间", ftDateTime},
                        {u"ApproveUser", u"审核人", ftWideString, 30},
                        {u"NodeName", u"门店", ftWideString, 60, fsNotSent},
                        {u"FreightCompanyName", u"快递公司", ftWideString, 30},
                        {u"FreightSerialNo", u"快递单号", ftWideString, 30},
                        {u"AdsRetailDtl", u"", ftDataSet},
                        {u"AdsRetailPay", u"", ftDataSet},
                        {u"MemberId", u"", ftGuid, 38},
                        {u"Mobile", u"会员手机号", ftWideString, 20, fsNotSent}});
    DeclareFigures(head);

    TClientDataSet* lines =
        DeclareDataSet(this, u"CdsRetailDtl"_s,
                       {{u"ProductType", u"商品类别", ftWideString, 30, fsNotSent},
                        {u"ShopProductName", u"商品全称", ftWideString, 100, fsNotSent},
                        {u"DepotName", u"仓库", ftWideString, 30, fsNotSent | fsRequired},
                        {u"ProductCode", u"商品编码", ftWideString, 30, fsNotSent | fsRequired},
                        {u"ProductUnit", u"单位", ftWideString, 10, fsNotSent},
                        {u"Quantity", u"数量", ftInteger, 0, fsRequired, u"###,###,###,##0", u"###########0"},
                        {u"Price", u"单价", ftBCD, 4, fsRequired, money, moneyEdit},
                        {u"UniqueCode", u"唯一码", ftWideString, 30, fsKey},
                        {u"DepotId", u"", ftGuid, 38, fsKey | fsHidden},
                        {u"ProductId", u"", ftGuid, 38, fsKey | fsHidden},
                        {u"SerialNo", u"单据编号", ftWideString, 30, fsKey | fsHidden},
                        {u"Remark", u"明细摘要", ftWideString, 300}});
    // The line total is computed and not stored, so it is added by hand after the declared fields;
    // label and formats have to be set here because it has no entry in the list above.
    TField* total = lines->AddField(ftCurrency, u"Total"_s, 0, fkCalculated);
    total->setDisplayLabel(u"金额"_s);
    total->setDisplayFormat(QString::fromUtf16(money));
    total->setEditFormat(QString::fromUtf16(moneyEdit));

    TClientDataSet* pay = DeclareDataSet(this, u"CdsRetailPay"_s,
                                         {{u"SerialNo", u"", ftWideString, 30, fsKey | fsHidden},
                                          {u"PayType", u"支付方式", ftWideString, 30, fsKey | fsRequired},
                                          {u"PayTotal", u"支付金额", ftBCD, 4, 0, money, moneyEdit}});

    // DepotId is part of the line key because each line names its own depot: the same product
    // taken from two depots makes two distinct lines.
    SetBillDataSets(head, lines,
                    {.LineField = u"AdsRetailDtl"_s,
                     .LineKeyFields = {u"DepotId"_s, u"ProductId"_s, u"UniqueCode"_s},
                     .ShopTest = TBillShopTest::EveryUser,
                     .SumByDepot = true});
    // The name given here must equal the second ftDataSet field of the head, just as LineField
    // equals the first.
    SetPayDataSet(pay, u"AdsRetailPay"_s);
}

// Only a sale may draw on the member's money; a return answers false.
bool TDmRetail::SpendsMemberMoney() const {
    return BillType() == Sale;
}

// The paid-bill base asks for the bill through this hook, so the fetch is overridden here and not
// in FetchBill as in the bills without pay lines.
QVariant TDmRetail::FetchPaidBill(const QString& SerialNo) {
    return Erp()->GetRetail(LoginId(), SerialNo);
}

QString TDmRetail::SendDelta(const QVariant& Delta) {
    return Erp()->SetRetail(LoginId(), Delta);
}

void TDmRetail::SendApprove(const QString& SerialNo) {
    Erp()->ApproveRetail(LoginId(), SerialNo);
}

void TDmRetail::SendUnApprove(const QString& SerialNo) {
    Erp()->UnApproveRetail(LoginId(), SerialNo);
}

void TDmRetail::SendNote(const QString& SerialNo, const QString& Note) {
    Erp()->UpdateRetailNote(LoginId(), SerialNo, Note);
}

QString TDmRetail::GetRecentFreightCompanyName() {
    if (BillType() != Sale) return QString();
    return Erp()->GetRecentFreightCompanyName(LoginId(), BillType());
}

// Without a remembered depot the new line stays blank and the user has to choose one. Otherwise id
// and name are set together: the id is part of the line key, while ChecksLast judges the depot by
// its name, so filling only one would leave the line inconsistent.
void TDmRetail::NewLine() {
    if (m_lineDepotId.isEmpty()) return;
    CdsLines()->FieldByName(u"DepotId"_s)->setAsString(m_lineDepotId);
    CdsLines()->FieldByName(u"DepotName"_s)->setAsString(m_lineDepotName);
}

// The base's checks run first, and an exception there ends the method before the till's own rules.
// Pay lines match neither branch below and get the base's checks only.
void TDmRetail::ChecksLast(TClientDataSet* DataSet) {
    TDmPaidBillModule::ChecksLast(DataSet);
    if (DataSet == CdsLines()) {
        const QString depot = DataSet->FieldByName(u"DepotName"_s)->AsString();
        // The two depots of bad goods are recognised by their exact names, not by their ids, so
        // these texts have to follow the names in use.
        if (depot == u"非保坏品仓" || depot == u"保修坏品仓") {
            DataSet->FocusControl(DataSet->FieldByName(u"DepotName"_s));
            throw EKvoError(u"不能选择该仓库的商品: "_s + depot);
        }
    } else if (DataSet == CdsHead() && FieldMoney(DataSet->FieldByName(u"Debt"_s)) < Currency()) {
        // Reached only for an amount below zero: -0.01 is refused, while 0 and 0.01 pass. Whether
        // a positive debt is allowed at all is decided in BeforeSend, which also knows the member
        // and the bill type.
        DataSet->FocusControl(DataSet->FieldByName(u"Debt"_s));
        throw EKvoError(u"赊欠金额必须大于或等于0"_s);
    }
}

// These rules tie several head fields together, so they are tested when the bill is about to be
// sent and the user has had the chance to fill in all of them in any order.
void TDmRetail::BeforeSend(const QString& BillNode) {
    TClientDataSet* head = CdsHead();
    if (!head->IsEmpty()) {
        // An id made of blanks counts as no member.
        const bool member = !head->FieldByName(u"MemberId"_s)->AsString().trimmed().isEmpty();
        const Currency debt = FieldMoney(head->FieldByName(u"Debt"_s));
        // A sale with a debt of 50 and no member stops here. A return with a debt of 50 stops here
        // too when the member is missing; with a member it gets past this test and is refused by
        // the next one.
        if (debt != Currency() && !member) throw EKvoError(u"赊欠金额不为0的情况下，必须填写会员手机号"_s);
        if (BillType() == Return && debt != Currency()) throw EKvoError(u"零售退货入库单的赊欠金额必须为0"_s);
    }
    // The base's own step comes last, so it works on a bill that already meets the debt rules. It
    // also runs when the head is empty and the tests above were skipped.
    TDmPaidBillModule::BeforeSend(BillNode);
}
