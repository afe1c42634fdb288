/*
 * Declares the head and line data sets of a channel bill and supplies the server calls through
 * which the bill base loads, saves, approves, unapproves and annotates it. The constructor builds
 * both sets, registers them with the base and hooks the events for a changed customer and the
 * shop's contact fields. The fetch and send overrides keep no state: each adds the login id and
 * passes its arguments on to the server proxy. The bill type matters in two places here, the
 * freight company query and the check on the order number.
 */
#include "erp/channel/DmChannelInOut.h"

#include "core/KvoErpWeb.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

namespace {

// Compared as plain text with the bill type below. The edit dialog holds its own constant with the
// same text, so the two must stay identical.
const QString ChannelOut = u"渠道出库单"_s;

} // namespace

// The head comes first because the lines hang on it: its AdsChannelInOutDtl data set field is the
// one named again as LineField when both sets are registered. Renaming it in one place only would
// break that tie.
TDmChannelInOut::TDmChannelInOut(QObject* Owner) : TDmBillModule(Owner) {
    TClientDataSet* head =
        DeclareDataSet(this, u"CdsChannelInOut"_s,
                       {{u"SerialNo", u"单据编号", ftWideString, 30, fsKey},
                        {u"NodeId", u"", ftGuid, 38},
                        {u"BillType", u"单据类别", ftWideString, 30, fsRequired},
                        {u"BillDate", u"单据日期", ftDateTime, 0, fsRequired, u"yyyy-mm-dd"},
                        {u"PartnerId", u"", ftGuid, 38},
                        {u"DepotId", u"", ftGuid, 38},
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
                        {u"AdsChannelInOutDtl", u"", ftDataSet},
                        {u"IndentSerialNo", u"订单编号", ftWideString, 30, fsHidden},
                        {u"FreightCompanyName", u"快递公司", ftWideString, 30},
                        {u"FreightSerialNo", u"快递单号", ftWideString, 30}});
    // NodeTel and NodeAddr are calculated fields, so their values are worked out by the
    // OnCalcFields handler set at the end of this constructor and are not part of the field list
    // above.
    head->AddField(ftWideString, u"NodeTel"_s, 30, fkCalculated)->setDisplayLabel(u"门店电话"_s);
    head->AddField(ftWideString, u"NodeAddr"_s, 60, fkCalculated)->setDisplayLabel(u"门店地址"_s);
    TClientDataSet* lines = DeclareStockLines(u"CdsChannelInOutDtl"_s, {.Price = false, .AuxCode = false});
    // A line is identified by product and unique code together, so one product may stand on
    // several lines with different codes. The head declares no Total field for the base to keep.
    SetBillDataSets(head, lines,
                    {.LineField = u"AdsChannelInOutDtl"_s,
                     .LineKeyFields = {u"ProductId"_s, u"UniqueCode"_s},
                     .ShopTest = TBillShopTest::EveryUser,
                     .TotalField = QString()});
    // The lines of an order belong to its customer: another customer starts them over.
    head->FieldByName(u"PartnerId"_s)->OnChange = [this](TField*) { DropOrderLink(); };
    head->OnCalcFields = [this](TDataSet*) { CalcShopContact(); };
}

QVariant TDmChannelInOut::FetchBill(const QString& SerialNo) {
    return Erp()->GetChannelInout(LoginId(), SerialNo);
}

// The server's answer goes back to the base as it came. Nothing is caught here or in the other
// calls, so an exception from the server call reaches the caller.
QString TDmChannelInOut::SendDelta(const QVariant& Delta) {
    return Erp()->SetChannelInout(LoginId(), Delta);
}

void TDmChannelInOut::SendApprove(const QString& SerialNo) {
    Erp()->ApproveChannelInout(LoginId(), SerialNo);
}

void TDmChannelInOut::SendUnApprove(const QString& SerialNo) {
    Erp()->UnApproveChannelInout(LoginId(), SerialNo);
}

void TDmChannelInOut::SendNote(const QString& SerialNo, const QString& Note) {
    Erp()->UpdateChannelInoutNote(LoginId(), SerialNo, Note);
}

// Relies on the bill type of the opened bill, so it is of use only after Open. The dialog asks
// while it shapes itself and splits the answer into its list.
QString TDmChannelInOut::GetRecentFreightCompanyName() {
    if (BillType() != ChannelOut) return QString();
    return Erp()->GetRecentFreightCompanyName(LoginId(), BillType());
}

void TDmChannelInOut::ChecksLast(TClientDataSet* DataSet) {
    // A data set without an IndentSerialNo field passes, as does an empty number on either type of
    // bill. Only a filled number goes on to the type test.
    TField* indent = DataSet->FindField(u"IndentSerialNo"_s);
    if (!indent || indent->AsString().isEmpty()) return;
    // The type is read from the record being checked, not from BillType(). A return carrying an
    // order number throws, while an out-bill with the same number passes.
    if (DataSet->FieldByName(u"BillType"_s)->AsString() != ChannelOut)
        throw EKvoError(u"单据不需要填写订单编号"_s);
}
