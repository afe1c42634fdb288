/*
 * Declares the head, line and pay datasets of a service sale bill, hands them to the paid-bill
 * base and forwards the base's fetch and send steps to the web service under the current login.
 * Lines and payments travel inside the head as nested dataset fields, so one fetch and one delta
 * cover the whole bill. The two check hooks look at the line dataset alone: one turns a typed
 * service code into an id, the other refuses a service that another line already has.
 */
#include "erp/finance/DmVirtualSales.h"

#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"
#include "erp/masterdata/DmVirtualProduct.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

TDmVirtualSales::TDmVirtualSales(QObject* Owner) : TDmPaidBillModule(Owner) {
    // The display mask groups thousands and the edit mask doesn't: 1234.5 is shown as 1,234.50 and
    // edited as 1234.50, so no separators stand in the way of typing.
    const char16_t* money = u"###,###,###,##0.00";
    const char16_t* moneyEdit = u"###########0.00";
    // The two ftDataSet fields carry the lines and the payments. Their names must stay equal to
    // the ones passed to SetBillDataSets and SetPayDataSet at the end of the constructor.
    TClientDataSet* head =
        DeclareDataSet(this, u"CdsVirtualSales"_s,
                       {{u"SerialNo", u"单据编号", ftWideString, 30, fsKey},
                        {u"BillType", u"单据类别", ftWideString, 30, fsRequired},
                        {u"BillDate", u"单据日期", ftDateTime, 0, fsRequired, u"yyyy-mm-dd"},
                        {u"NodeId", u"", ftGuid, 38},
                        {u"CustomName", u"顾客姓名", ftWideString, 60},
                        {u"Total", u"金额", ftBCD, 4, 0, money, moneyEdit},
                        {u"Handler", u"经手人", ftWideString, 30, fsRequired},
                        {u"Note", u"备注", ftWideString, 300},
                        {u"State", u"状态", ftWideString, 10, fsKey | fsRequired},
                        {u"ModifyTime", u"制单时间", ftDateTime},
                        {u"ModifyUser", u"制单人", ftWideString, 30},
                        {u"ApproveTime", u"审核时间", ftDateTime},
                        {u"ApproveUser", u"审核人", ftWideString, 30},
                        {u"NodeName", u"门店", ftWideString, 60, fsNotSent},
                        {u"AdsVirtualSalesDtl", u"", ftDataSet},
                        {u"AdsVirtualSalesPay", u"", ftDataSet},
                        {u"MemberId", u"", ftGuid, 38},
                        {u"Mobile", u"会员手机号", ftWideString, 20, fsNotSent}});
    DeclareFigures(head);
    // ProductId is the line's key but hidden; the user sees and types ProductCode, which is
    // required although it is marked as not sent. Type and full name are also not sent, since both
    // can be looked up again from the id.
    TClientDataSet* lines =
        DeclareDataSet(this, u"CdsVirtualSalesDtl"_s,
                       {{u"ProductType", u"服务类别", ftWideString, 30, fsNotSent},
                        {u"ShopProductName", u"服务全称", ftWideString, 100, fsNotSent},
                        {u"ProductCode", u"服务编码", ftWideString, 30, fsNotSent | fsRequired},
                        {u"Quantity", u"数量", ftInteger, 0, fsRequired, u"###,###,###,##0", u"###########0"},
                        {u"Price", u"单价", ftBCD, 4, fsRequired, money, moneyEdit},
                        {u"ProductId", u"", ftGuid, 38, fsKey | fsHidden},
                        {u"SerialNo", u"", ftWideString, 30, fsKey | fsHidden},
                        {u"Remark", u"明细摘要", ftWideString, 300}});
    // The amount is a calculated field, added apart from the spec list, so its label and mask have
    // to be set by hand here.
    TField* total = lines->AddField(ftCurrency, u"Total"_s, 0, fkCalculated);
    total->setDisplayLabel(u"金额"_s);
    total->setDisplayFormat(QString::fromUtf16(money));
    TClientDataSet* pay = DeclareDataSet(this, u"CdsVirtualSalesPay"_s,
                                         {{u"SerialNo", u"", ftWideString, 30, fsKey | fsHidden},
                                          {u"PayType", u"支付方式", ftWideString, 30, fsKey | fsRequired},
                                          {u"PayTotal", u"支付金额", ftBCD, 4, 0, money, moneyEdit}});
    SetBillDataSets(head, lines,
                    {.LineField = u"AdsVirtualSalesDtl"_s,
                     .LineKeyFields = {u"ProductId"_s},
                     .ShopTest = TBillShopTest::EveryUser});
    SetPayDataSet(pay, u"AdsVirtualSalesPay"_s);
}

// This and the four senders below add only the login id. They catch nothing, so an exception from
// the service call goes straight up to the caller.
QVariant TDmVirtualSales::FetchPaidBill(const QString& SerialNo) {
    return Erp()->GetVirtualSales(LoginId(), SerialNo);
}

QString TDmVirtualSales::SendDelta(const QVariant& Delta) {
    return Erp()->SetVirtualSales(LoginId(), Delta);
}

void TDmVirtualSales::SendApprove(const QString& SerialNo) {
    Erp()->ApproveVirtualSales(LoginId(), SerialNo);
}

void TDmVirtualSales::SendUnApprove(const QString& SerialNo) {
    Erp()->UnApproveVirtualSales(LoginId(), SerialNo);
}

void TDmVirtualSales::SendNote(const QString& SerialNo, const QString& Note) {
    Erp()->UpdateVirtualSalesNote(LoginId(), SerialNo, Note);
}

// A service typed or imported by its code takes its id and names from the service list (the
// product completion of the stock bills knows products only).
void TDmVirtualSales::ChecksFirst(TClientDataSet* DataSet) {
    // The hook receives the dataset being checked, which can be the head or the payments; those
    // have no service to complete.
    if (DataSet != CdsLines()) return;
    TField* id = DataSet->FieldByName(u"ProductId"_s);
    // A line that already has an id keeps it together with its type and name; the lookup is for
    // lines that came with a code alone.
    if (!id->AsString().isEmpty()) return;
    TDmVirtualProduct* services = Global().DmVirtualProduct();
    const QString productId = services->GetProductId(DataSet->FieldByName(u"ProductCode"_s)->AsString());
    id->setAsString(productId);
    // Type and name are looked up by the id and not by the code, so the id has to be found first.
    DataSet->FieldByName(u"ProductType"_s)->setAsString(services->GetProductType(productId));
    DataSet->FieldByName(u"ShopProductName"_s)->setAsString(services->GetShopProductName(productId));
}

void TDmVirtualSales::ChecksLast(TClientDataSet* DataSet) {
    // The base's checks come first; if one of them throws, the duplicate test below isn't reached.
    TDmPaidBillModule::ChecksLast(DataSet);
    if (DataSet != CdsLines()) return;
    TField* id = DataSet->FieldByName(u"ProductId"_s);
    // Comparing ids catches a repeat whichever way the lines were entered: a service picked from
    // the list and then typed by its code ends with the same ProductId on both lines.
    if (AnotherLineHas(DataSet, u"ProductId"_s, id->AsString(), true)) {
        // The focus goes to the code because ProductId itself is hidden, and it must move before
        // the throw, which ends the method.
        DataSet->FocusControl(DataSet->FieldByName(u"ProductCode"_s));
        throw EKvoError(u"增值服务名称不能重复"_s);
    }
}
