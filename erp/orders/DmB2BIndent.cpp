/*
 * Describes the B2B indent to the shared bill module: the constructor declares head and lines and
 * registers them, and the overrides supply the server calls and the checks special to this bill.
 * Edits travel as a delta through SendDelta, while approving, ending and annotating a bill are
 * calls of their own that identify it by SerialNo. Each call carries the login id. NewLine and
 * ChecksLast look after the lines.
 */
#include "erp/orders/DmB2BIndent.h"

#include "core/KvoErpWeb.h"
#include "erp/orders/OrderLines.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

TDmB2BIndent::TDmB2BIndent(QObject* Owner) : TDmBillModule(Owner) {
    const char16_t* money = u"###,###,###,##0.00";
    const char16_t* moneyEdit = u"###########0.00";
    // The names of depot, shop and partner are required from the user but marked as not sent; the
    // DepotId, NodeId and PartnerId beside them carry the choice to the server.
    TClientDataSet* head =
        DeclareDataSet(this, u"CdsB2BIndent"_s,
                       {{u"DepotId", u"", ftGuid, 38},
                        {u"DepotName", u"仓库", ftWideString, 30, fsNotSent | fsRequired},
                        {u"NodeId", u"", ftGuid, 38},
                        {u"BillDate", u"单据日期", ftDateTime, 0, fsRequired, u"yyyy-mm-dd"},
                        {u"SerialNo", u"单据编号", ftWideString, 30, fsKey},
                        {u"NodeName", u"门店", ftWideString, 60, fsNotSent | fsRequired},
                        {u"PartnerName", u"往来单位", ftWideString, 60, fsNotSent | fsRequired},
                        {u"PartnerTel", u"电话", ftWideString, 30, fsNotSent},
                        {u"PartnerAddr", u"地址", ftWideString, 60, fsNotSent},
                        {u"LinkMan", u"仓库联系人", ftWideString, 30, fsNotSent},
                        {u"Mobile", u"仓库手机", ftWideString, 30, fsNotSent},
                        {u"Total", u"金额", ftBCD, 4, fsRequired, money, moneyEdit},
                        {u"State", u"状态", ftWideString, 10, fsKey | fsRequired},
                        {u"ModifyUser", u"制单人", ftWideString, 30, fsHidden},
                        {u"ModifyTime", u"制单时间", ftDateTime, 0, fsHidden},
                        {u"ApproveUser", u"", ftWideString, 30, fsHidden},
                        {u"ApproveTime", u"", ftDateTime, 0, fsHidden},
                        {u"PartnerId", u"", ftGuid, 38, fsHidden},
                        {u"Note", u"备注", ftWideString, 1000},
                        {u"BillType", u"单据类别", ftWideString, 30, fsRequired},
                        {u"Handler", u"经手人", ftWideString, 30, fsRequired},
                        {u"AdsB2BIndentDtl", u"", ftDataSet}});
    // The shop's telephone and address are calculated fields: they are worked out on the client by
    // the handler below and are not part of the stored bill.
    head->AddField(ftWideString, u"NodeTel"_s, 30, fkCalculated)->setDisplayLabel(u"门店电话"_s);
    head->AddField(ftWideString, u"NodeAddr"_s, 60, fkCalculated)->setDisplayLabel(u"门店地址"_s);
    head->OnCalcFields = [this](TDataSet*) { CalcShopContact(); };
    TClientDataSet* lines = DeclareOrderLines(this, u"CdsB2BIndentDtl"_s, true);
    // Comes last, as it needs both data sets complete. LineField must equal the name of the nested
    // data set field that ends the head's list, or the lines would not be found in their bill.
    SetBillDataSets(head, lines,
                    {.LineField = u"AdsB2BIndentDtl"_s,
                     .LineKeyFields = {u"ProductId"_s, u"ExecuteQuantity"_s},
                     .ShopTest = TBillShopTest::None,
                     .StampOnLineEdit = true});
}

QVariant TDmB2BIndent::FetchBill(const QString& SerialNo) {
    return Erp()->GetB2BIndent(LoginId(), SerialNo);
}

QString TDmB2BIndent::SendDelta(const QVariant& Delta) {
    // The server's answer is handed back to the caller unchanged.
    return Erp()->SetB2BIndent(LoginId(), Delta);
}

void TDmB2BIndent::SendApprove(const QString& SerialNo) {
    // Only the number goes out, no delta, so changes not yet saved are not part of what is
    // approved. The same holds for withdrawing the approval and for terminating.
    Erp()->ApproveB2BIndent(LoginId(), SerialNo);
}

void TDmB2BIndent::SendUnApprove(const QString& SerialNo) {
    Erp()->UnApproveB2BIndent(LoginId(), SerialNo);
}

void TDmB2BIndent::SendNote(const QString& SerialNo, const QString& Note) {
    // The note has a call of its own, so it can be changed without sending a delta of the bill.
    Erp()->UpdateB2BIndentNote(LoginId(), SerialNo, Note);
}

void TDmB2BIndent::SendTerminate(const QString& SerialNo) {
    Erp()->TerminateB2BIndent(LoginId(), SerialNo);
}

void TDmB2BIndent::NewLine() {
    // ExecuteQuantity is one of the LineKeyFields, so a new line gets a definite 0 instead of
    // staying null.
    CdsLines()->FieldByName(u"ExecuteQuantity"_s)->setAsInteger(0);
}

void TDmB2BIndent::ChecksLast(TClientDataSet* DataSet) {
    // The first test leaves the head out, as it has no product. With products A and B on two
    // lines, changing B to A finds the other line and is refused.
    if (DataSet == CdsLines() && AnotherLineHas(DataSet, u"ProductId"_s, ProductOfLine(DataSet), true))
        RefuseRepeatedProduct(DataSet);
}
