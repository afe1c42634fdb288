/*
 * Ties one stock bill's head and lines to the server calls that load, save, approve and annotate
 * it, and adds the rules that depend on the bill type. The constructor declares both data sets and
 * registers them with the base, which reaches the server through the Send and Fetch overrides
 * here. For a faulty-goods return the depot is fixed: NewHead fills it in and ChecksFirst verifies
 * it, both through FaultyDepotId, which remembers its last answer per shop.
 */
#include "erp/workspace/DmInOut.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

namespace {

const QString FaultyDepot = u"保修坏品仓"_s;
const QString FaultyReturn = u"保修坏品返厂单"_s;

} // namespace

TDmInOut::TDmInOut(QObject* Owner) : TDmBillModule(Owner) {
    const char16_t* money = u"###,###,###,##0.00";
    // The editing format leaves out the grouping commas: 1234.5 displays as 1,234.50 but is edited
    // as 1234.50.
    const char16_t* moneyEdit = u"###########0.00";
    // The names of depot, partner and shop are required yet marked as not sent; the ids declared
    // beside them are the fields that travel with the bill. AdsInOutDtl is the nested data set
    // field that SetBillDataSets is told to use for the lines, so the two spellings must agree.
    TClientDataSet* head =
        DeclareDataSet(this, u"CdsInOut"_s,
                       {{u"SerialNo", u"单据编号", ftWideString, 30, fsKey},
                        {u"NodeId", u"", ftGuid, 38},
                        {u"BillType", u"单据类别", ftWideString, 30, fsRequired},
                        {u"BillDate", u"单据日期", ftDateTime, 0, fsRequired, u"yyyy-mm-dd"},
                        {u"PartnerId", u"", ftGuid, 38},
                        {u"DepotId", u"", ftGuid, 38},
                        {u"Total", u"金额", ftBCD, 4, 0, money, moneyEdit},
                        {u"Handler", u"经手人", ftWideString, 30, fsRequired},
                        {u"Note", u"备注", ftWideString, 300},
                        {u"State", u"状态", ftWideString, 10, fsKey | fsRequired},
                        {u"ModifyUser", u"制单人", ftWideString, 30},
                        {u"ModifyTime", u"制单时间", ftDateTime},
                        {u"ApproveUser", u"审核人", ftWideString, 30},
                        {u"Approvetime", u"审核时间", ftDateTime},
                        {u"DepotName", u"仓库", ftWideString, 30, fsNotSent | fsRequired},
                        {u"PartnerName", u"往来单位", ftWideString, 60, fsNotSent | fsRequired},
                        {u"NodeName", u"门店", ftWideString, 60, fsNotSent | fsRequired},
                        {u"PartnerTel", u"电话", ftWideString, 30, fsNotSent},
                        {u"PartnerFax", u"传真", ftWideString, 30, fsNotSent},
                        {u"PartnerAddr", u"地址", ftWideString, 60, fsNotSent},
                        {u"LinkMan", u"联系人", ftWideString, 30, fsNotSent},
                        {u"Mobile", u"手机", ftWideString, 30, fsNotSent},
                        {u"AdsInOutDtl", u"", ftDataSet},
                        {u"IndentSerialNo", u"订单编号", ftWideString, 30, fsHidden},
                        {u"FreightCompanyName", u"快递公司", ftWideString, 30},
                        {u"FreightSerialNo", u"快递单号", ftWideString, 30}});
    head->AddField(ftWideString, u"NodeTel"_s, 30, fkCalculated)->setDisplayLabel(u"门店电话"_s);
    head->AddField(ftWideString, u"NodeAddr"_s, 60, fkCalculated)->setDisplayLabel(u"门店地址"_s);

    TClientDataSet* lines = DeclareStockLines(u"CdsInOutDtl"_s);

    SetBillDataSets(head, lines,
                    {.LineField = u"AdsInOutDtl"_s,
                     .LineKeyFields = {u"ProductId"_s, u"UniqueCode"_s},
                     .ShopTest = TBillShopTest::EveryUser,
                     .AuxCodeBillTypes = {u"采购入库单"_s}});
    // The lines of an order belong to its partner: another partner starts them over.
    head->FieldByName(u"PartnerId"_s)->OnChange = [this](TField*) { DropOrderLink(); };
    // Fills NodeTel and NodeAddr, which are calculated fields and so have no value of their own in
    // the loaded bill.
    head->OnCalcFields = [this](TDataSet*) { CalcShopContact(); };
}

QVariant TDmInOut::FetchBill(const QString& SerialNo) {
    return Erp()->GetInout(LoginId(), SerialNo);
}

QString TDmInOut::SendDelta(const QVariant& Delta) {
    return Erp()->SetInout(LoginId(), Delta);
}

void TDmInOut::SendApprove(const QString& SerialNo) {
    Erp()->ApproveInout(LoginId(), SerialNo);
}

void TDmInOut::SendUnApprove(const QString& SerialNo) {
    Erp()->UnApproveInout(LoginId(), SerialNo);
}

void TDmInOut::SendNote(const QString& SerialNo, const QString& Note) {
    Erp()->UpdateInoutNote(LoginId(), SerialNo, Note);
}

QString TDmInOut::GetRecentFreightCompanyName() {
    if (BillType() != u"批发出库单") return QString();
    return Erp()->GetRecentFreightCompanyName(LoginId(), BillType());
}

// The answer is kept with the shop it belongs to, so a change of shop asks again. An empty answer
// is not reused either: a shop without the depot is queried on each call, and a depot created
// meanwhile is found without reopening the module.
QString TDmInOut::FaultyDepotId() {
    const QString node = Global().NodeId();
    if (m_faultyDepotOf != node || m_faultyDepot.isEmpty()) {
        TClientDataSet depots;
        depots.setData(
            UnpackVariant(Erp()->GetDepot(LoginId(), FilterEquals(u"NodeId"_s, node) + u" and "_s +
                                                         FilterEquals(u"DepotName"_s, FaultyDepot)))
                .toByteArray());
        // Both members are set only after the query has returned, so a failed call leaves the
        // earlier pair of shop and depot intact.
        m_faultyDepotOf = node;
        m_faultyDepot = depots.IsEmpty() ? QString() : depots.FieldByName(u"DepotId"_s)->AsString();
    }
    return m_faultyDepot;
}

void TDmInOut::NewHead() {
    if (BillType() != FaultyReturn) return;
    // Looked up before the head is touched, so a shop without the depot gets the error and no
    // half-filled depot fields.
    const QString depot = FaultyDepotId();
    if (depot.isEmpty())
        throw EKvoError(u"不存在仓库: 保修坏品仓, 请先录入售后工单，以便系统自动产生保修坏品"_s);
    CdsInOut()->FieldByName(u"DepotId"_s)->setAsString(depot);
    CdsInOut()->FieldByName(u"DepotName"_s)->setAsString(FaultyDepot);
}

// A data set without a DepotId field passes at once, as does a bill of another type.
void TDmInOut::ChecksFirst(TClientDataSet* DataSet) {
    TField* depot = DataSet->FindField(u"DepotId"_s);
    if (!depot || DataSet->FieldByName(u"BillType"_s)->AsString() != FaultyReturn) return;
    // The ids are compared without regard to case, since a GUID may be written either way. The
    // separate empty test matters when the shop has no such depot: both sides are then empty and
    // compare as equal, and the bill would pass with no depot at all.
    if (depot->AsString().compare(FaultyDepotId(), Qt::CaseInsensitive) != 0 || depot->AsString().isEmpty()) {
        DataSet->FocusControl(DataSet->FieldByName(u"DepotName"_s));
        throw EKvoError(FaultyReturn + u"的仓库必须是: "_s + FaultyDepot);
    }
}

void TDmInOut::ChecksLast(TClientDataSet* DataSet) {
    TField* indent = DataSet->FindField(u"IndentSerialNo"_s);
    // A blank order number is fine on any bill type; only a filled one is held against the two
    // types below.
    if (!indent || indent->AsString().isEmpty()) return;
    const QString type = DataSet->FieldByName(u"BillType"_s)->AsString();
    if (type != u"采购入库单" && type != u"批发出库单") throw EKvoError(u"单据不需要填写订单编号"_s);
}
