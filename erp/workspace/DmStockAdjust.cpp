/*
 * Describes the stock-adjust bill to the shared bill module and connects that module's fetch,
 * save, approve, withdraw and note steps to the matching ERP calls. The constructor declares the
 * head and its lines and ties them together with the rules for this bill. The Send methods pass on
 * the login id with their arguments, and BeforeSend holds the one check made here, on whose shop
 * the bill belongs to.
 */
#include "erp/workspace/DmStockAdjust.h"

#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

TDmStockAdjust::TDmStockAdjust(QObject* Owner) : TDmBillModule(Owner) {
    // DepotName and NodeName must be filled in but are marked as not sent; DepotId and NodeId are
    // the columns that carry the choice to the server. AdsStockAdjustDtl is the nested set with
    // the bill's lines.
    TClientDataSet* head =
        DeclareDataSet(this, u"CdsStockAdjust"_s,
                       {{u"SerialNo", u"单据编号", ftWideString, 30, fsKey},
                        {u"NodeId", u"", ftGuid, 38},
                        {u"BillType", u"单据类别", ftWideString, 30, fsRequired},
                        {u"BillDate", u"单据日期", ftDateTime, 0, fsRequired, u"yyyy-mm-dd"},
                        {u"DepotId", u"", ftGuid, 38},
                        {u"Total", u"金额", ftBCD, 4},
                        {u"Handler", u"经手人", ftWideString, 30, fsRequired},
                        {u"Note", u"备注", ftWideString, 300},
                        {u"State", u"状态", ftWideString, 10, fsKey | fsRequired},
                        {u"ModifyUser", u"制单人", ftWideString, 30},
                        {u"ModifyTime", u"制单时间", ftDateTime},
                        {u"ApproveUser", u"审核人", ftWideString, 30},
                        {u"Approvetime", u"审核时间", ftDateTime},
                        {u"DepotName", u"仓库", ftWideString, 30, fsNotSent | fsRequired},
                        {u"NodeName", u"门店", ftWideString, 60, fsNotSent | fsRequired},
                        {u"AdsStockAdjustDtl", u"", ftDataSet}});
    TClientDataSet* lines = DeclareStockLines(u"CdsStockAdjustDtl"_s);
    // LineField must name the data set field declared in the head above. A line is identified by
    // product and unique code together, so one product may stand on several lines with different
    // unique codes.
    SetBillDataSets(head, lines,
                    {.LineField = u"AdsStockAdjustDtl"_s,
                     .LineKeyFields = {u"ProductId"_s, u"UniqueCode"_s},
                     .ShopTest = TBillShopTest::ExceptHeadOffice,
                     .AuxCodeBillTypes = {u"库存初始化单"_s, u"库存盘盈单"_s}});
}

QVariant TDmStockAdjust::FetchBill(const QString& SerialNo) {
    return Erp()->GetStockAdjust(LoginId(), SerialNo);
}

QString TDmStockAdjust::SendDelta(const QVariant& Delta) {
    return Erp()->SetStockAdjust(LoginId(), Delta);
}

void TDmStockAdjust::SendApprove(const QString& SerialNo) {
    Erp()->ApproveStockAdjust(LoginId(), SerialNo);
}

void TDmStockAdjust::SendUnApprove(const QString& SerialNo) {
    Erp()->UnApproveStockAdjust(LoginId(), SerialNo);
}

void TDmStockAdjust::SendNote(const QString& SerialNo, const QString& Note) {
    Erp()->UpdateStockAdjustNote(LoginId(), SerialNo, Note);
}

// Refuses by throwing, and returns quietly when the bill may go. For a user of shop A who is no
// administrator, a bill of A passes at the second test, a bill of B passes only if B is among his
// further shops, and a bill with no shop yet passes at once. Ids are compared without regard to
// case.
void TDmStockAdjust::BeforeSend(const QString& BillNode) {
    TDmGlobal& g = Global();
    if (g.IsSa() || g.IsAssistant() || BillNode.isEmpty()) return;
    if (BillNode.compare(g.NodeId(), Qt::CaseInsensitive) == 0) return;
    if (g.MoreStockPermissionNodeId().contains(BillNode, Qt::CaseInsensitive)) return;
    throw EKvoError(u"没有查看其它门店单据的权限"_s);
}
