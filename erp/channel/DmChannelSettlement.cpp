/*
 * Declares the head and line data sets of a channel settlement and forwards the base's load, save,
 * approve, unapprove and note steps to the server with the login id added. The constructor
 * registers both sets, and from then on the base drives the bill through the overrides below,
 * which hold no state of their own.
 */
#include "erp/channel/DmChannelSettlement.h"

#include "core/KvoErpWeb.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

// Unlike the channel in and out bill, this head has a Total field and no depot, and sets no
// handler on PartnerId here.
TDmChannelSettlement::TDmChannelSettlement(QObject* Owner) : TDmBillModule(Owner) {
    TClientDataSet* head =
        DeclareDataSet(this, u"CdsChannelSettlement"_s,
                       {{u"SerialNo", u"单据编号", ftWideString, 30, fsKey},
                        {u"NodeId", u"", ftGuid, 38},
                        {u"BillType", u"单据类别", ftWideString, 30, fsRequired},
                        {u"BillDate", u"单据日期", ftDateTime, 0, fsRequired, u"yyyy-mm-dd"},
                        {u"PartnerId", u"", ftGuid, 38},
                        {u"Total", u"金额", ftBCD, 4, 0, u"###,###,###,##0.00", u"###########0.00"},
                        {u"Handler", u"经手人", ftWideString, 30, fsRequired},
                        {u"Note", u"备注", ftWideString, 300},
                        {u"State", u"状态", ftWideString, 10, fsKey | fsRequired},
                        {u"ModifyUser", u"制单人", ftWideString, 30},
                        {u"ModifyTime", u"制单时间", ftDateTime},
                        {u"ApproveUser", u"审核人", ftWideString, 30},
                        {u"Approvetime", u"审核时间", ftDateTime},
                        {u"PartnerName", u"往来单位", ftWideString, 60, fsNotSent | fsRequired},
                        {u"NodeName", u"门店", ftWideString, 60, fsNotSent | fsRequired},
                        {u"PartnerTel", u"电话", ftWideString, 30, fsNotSent},
                        {u"PartnerFax", u"传真", ftWideString, 30, fsNotSent},
                        {u"PartnerAddr", u"地址", ftWideString, 60, fsNotSent},
                        {u"LinkMan", u"联系人", ftWideString, 30, fsNotSent},
                        {u"Mobile", u"手机", ftWideString, 30, fsNotSent},
                        {u"AdsChannelSettlementDtl", u"", ftDataSet}});
    // Price is switched on because a line's amount is worked out from it; the channel in and out
    // bill switches it off.
    TClientDataSet* lines =
        DeclareStockLines(u"CdsChannelSettlementDtl"_s, {.Price = true, .AuxCode = false});
    // LineField must repeat the name of the data set field that ends the head's list. TotalField
    // is left at its default, while the head provides Total.
    SetBillDataSets(head, lines,
                    {.LineField = u"AdsChannelSettlementDtl"_s,
                     .LineKeyFields = {u"ProductId"_s, u"UniqueCode"_s},
                     .ShopTest = TBillShopTest::EveryUser});
}

QVariant TDmChannelSettlement::FetchBill(const QString& SerialNo) {
    return Erp()->GetChannelSettlement(LoginId(), SerialNo);
}

// Hands the server's string back to the base unchanged; an exception passes through.
QString TDmChannelSettlement::SendDelta(const QVariant& Delta) {
    return Erp()->SetChannelSettlement(LoginId(), Delta);
}

void TDmChannelSettlement::SendApprove(const QString& SerialNo) {
    Erp()->ApproveChannelSettlement(LoginId(), SerialNo);
}

void TDmChannelSettlement::SendUnApprove(const QString& SerialNo) {
    Erp()->UnApproveChannelSettlement(LoginId(), SerialNo);
}

void TDmChannelSettlement::SendNote(const QString& SerialNo, const QString& Note) {
    Erp()->UpdateChannelSettlementNote(LoginId(), SerialNo, Note);
}
