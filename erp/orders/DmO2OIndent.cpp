/*
 * Declares the fields of a member's retail order and plugs the order into the shared bill base.
 * Each load, save and change of state is one server call with the login id. Beyond that, it gives
 * new heads and lines their starting values and refuses a product that another line already has.
 */
#include "erp/orders/DmO2OIndent.h"

#include "core/KvoErpWeb.h"
#include "erp/orders/OrderLines.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

TDmO2OIndent::TDmO2OIndent(QObject* Owner) : TDmBillModule(Owner) {
    // The first format is for display and the second for typing, where thousands separators would
    // be in the way: 1234.5 shows as 1,234.50 but is edited as 1234.50.
    const char16_t* money = u"###,###,###,##0.00";
    const char16_t* moneyEdit = u"###########0.00";
    // NodeName, MemberName and Mobile are marked fsNotSent: they accompany NodeId and MemberId for
    // display and are not part of what is saved.
    TClientDataSet* head =
        DeclareDataSet(this, u"CdsO2OIndent"_s,
                       {{u"MemberId", u"", ftGuid, 38},
                        {u"NodeName", u"门店", ftWideString, 60, fsNotSent},
                        {u"NodeId", u"", ftGuid, 38},
                        {u"BillDate", u"单据日期", ftDateTime, 0, fsRequired, u"yyyy-mm-dd"},
                        {u"SerialNo", u"单据编号", ftWideString, 30, fsKey},
                        {u"MemberName", u"会员姓名", ftWideString, 60, fsNotSent},
                        {u"Total", u"金额", ftBCD, 4, fsRequired, money, moneyEdit},
                        {u"State", u"状态", ftWideString, 10, fsKey | fsRequired},
                        {u"ModifyUser", u"", ftWideString, 30, fsHidden},
                        {u"ModifyTime", u"", ftDateTime, 0, fsHidden},
                        {u"ApproveUser", u"", ftWideString, 30, fsHidden},
                        {u"ApproveTime", u"", ftDateTime, 0, fsHidden},
                        {u"Mobile", u"会员手机号", ftWideString, 20, fsNotSent | fsRequired | fsHidden},
                        {u"Note", u"备注", ftWideString, 1000},
                        {u"BillType", u"单据类别", ftWideString, 30, fsRequired},
                        {u"Handler", u"经手人", ftWideString, 30, fsRequired},
                        {u"AdsO2OIndentDtl", u"", ftDataSet},
                        {u"DeliverMode", u"交付方式", ftWideString, 10, fsKey | fsRequired},
                        {u"PayState", u"在线支付", ftWideString, 10, fsKey | fsRequired}});
    TClientDataSet* lines = DeclareOrderLines(this, u"CdsO2OIndentDtl"_s, true);
    // Unlike the transfer order, this one names no total or shop field and leaves those options at
    // their defaults.
    SetBillDataSets(head, lines,
                    {.LineField = u"AdsO2OIndentDtl"_s,
                     .LineKeyFields = {u"ProductId"_s, u"ExecuteQuantity"_s},
                     .ShopTest = TBillShopTest::None,
                     .StampOnLineEdit = true});
}

QVariant TDmO2OIndent::FetchBill(const QString& SerialNo) {
    return Erp()->GetO2OIndent(LoginId(), SerialNo);
}

QString TDmO2OIndent::SendDelta(const QVariant& Delta) {
    return Erp()->SetO2OIndent(LoginId(), Delta);
}

void TDmO2OIndent::SendApprove(const QString& SerialNo) {
    Erp()->ApproveO2OIndent(LoginId(), SerialNo);
}

void TDmO2OIndent::SendUnApprove(const QString& SerialNo) {
    Erp()->UnApproveO2OIndent(LoginId(), SerialNo);
}

void TDmO2OIndent::SendNote(const QString& SerialNo, const QString& Note) {
    Erp()->UpdateO2OIndentNote(LoginId(), SerialNo, Note);
}

void TDmO2OIndent::SendTerminate(const QString& SerialNo) {
    Erp()->TerminateO2OIndent(LoginId(), SerialNo);
}

// PayState and DeliverMode are both required fields, so a new head gets a value for each at once.
// Express delivery is only the starting choice.
void TDmO2OIndent::NewHead() {
    CdsHead()->FieldByName(u"PayState"_s)->setAsString(u"未支付"_s);
    CdsHead()->FieldByName(u"DeliverMode"_s)->setAsString(u"快递发货"_s);
}

// Starts the count of delivered goods at 0, so it can be compared with the ordered quantity from
// the first moment.
void TDmO2OIndent::NewLine() {
    CdsLines()->FieldByName(u"ExecuteQuantity"_s)->setAsInteger(0);
}

// Head records pass untested. The data set is compared first, so the product is looked up only on
// a line record, where that field exists.
void TDmO2OIndent::ChecksLast(TClientDataSet* DataSet) {
    if (DataSet == CdsLines() && AnotherLineHas(DataSet, u"ProductId"_s, ProductOfLine(DataSet), true))
        RefuseRepeatedProduct(DataSet);
}
