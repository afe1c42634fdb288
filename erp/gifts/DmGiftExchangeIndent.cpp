#include "erp/gifts/DmGiftExchangeIndent.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

TDmGiftExchangeIndent::TDmGiftExchangeIndent(QObject* Owner) : TDmBillModule(Owner) {
    const char16_t* money = u"###,###,###,##0.00";
    const char16_t* moneyEdit = u"###########0.00";
    const char16_t* count = u"###,###,###,##0";
    const char16_t* countEdit = u"###########0";
    TClientDataSet* head =
        DeclareDataSet(this, u"CdsGiftExchangeIndent"_s,
                       {{u"MemberId", u"", ftGuid, 38},
                        {u"NodeId", u"", ftGuid, 38},
                        {u"BillDate", u"单据日期", ftDateTime, 0, fsRequired, u"yyyy-mm-dd"},
                        {u"SerialNo", u"单据编号", ftWideString, 30, fsKey},
                        {u"MemberName", u"会员姓名", ftWideString, 60, fsNotSent},
                        {u"Bonuse", u"抵扣奖励金", ftBCD, 4, fsRequired, money, moneyEdit},
                        {u"State", u"状态", ftWideString, 10, fsKey | fsRequired},
                        {u"ModifyUser", u"", ftWideString, 30, fsHidden},
                        {u"ModifyTime", u"", ftDateTime, 0, fsHidden},
                        {u"ApproveUser", u"", ftWideString, 30, fsHidden},
                        {u"ApproveTime", u"", ftDateTime, 0, fsHidden},
                        {u"Mobile", u"会员手机号", ftWideString, 20, fsNotSent | fsRequired | fsHidden},
                        {u"Note", u"备注", ftWideString, 1000},
                        {u"BillType", u"单据类别", ftWideString, 30, fsRequired},
                        {u"Handler", u"经手人", ftWideString, 30, fsRequired},
                        {u"NodeName", u"门店", ftWideString, 60, fsNotSent},
                        {u"AdsGiftExchangeIndentDtl", u"", ftDataSet}});
    TClientDataSet* lines =
        DeclareDataSet(this, u"CdsGiftExchangeIndentDtl"_s,
                       {{u"SerialNo", u"单据编号", ftWideString, 30, fsKey | fsHidden},
                        {u"ProductId", u"", ftGuid, 38, fsKey | fsHidden},
                        {u"Quantity", u"数量", ftInteger, 0, fsRequired, count, countEdit},
                        {u"ExecuteQuantity", u"发货数量", ftInteger, 0, fsKey | fsRequired, count, countEdit},
                        {u"ProductType", u"商品类别", ftWideString, 30, fsNotSent},
                        {u"ShopProductName", u"商品全称", ftWideString, 100, fsNotSent},
                        {u"ProductCode", u"商品编码", ftWideString, 30, fsNotSent | fsRequired},
                        {u"ProductUnit", u"单位", ftWideString, 10},
                        {u"Bonuse", u"抵扣奖励金", ftBCD, 4, fsRequired, money, moneyEdit}});
    lines->FieldByName(u"ProductUnit"_s)->setProviderFlags(TProviderFlags(pfInWhere));
    TField* total = lines->AddField(ftCurrency, u"TotalBonuse"_s, 0, fkCalculated);
    total->setDisplayLabel(u"合计抵扣奖励金"_s);
    total->setDisplayFormat(QString::fromUtf16(money));
    total->setEditFormat(QString::fromUtf16(moneyEdit));
    SetBillDataSets(head, lines,
                    {.LineField = u"AdsGiftExchangeIndentDtl"_s,
                     .LineKeyFields = {u"ProductId"_s, u"ExecuteQuantity"_s},
                     .ShopTest = TBillShopTest::None,
                     .TotalField = u"Bonuse"_s,
                     .PriceField = u"Bonuse"_s,
                     .LineTotalField = u"TotalBonuse"_s,
                     .StampOnLineEdit = true});
}

void TDmGiftExchangeIndent::Open(const QString& GiftExchangeIndentBillType,
                                 const QString& GiftExchangeIndentSerialNo) {
    m_gifts.clear();
    TDmBillModule::Open(GiftExchangeIndentBillType, GiftExchangeIndentSerialNo);
}

QVariant TDmGiftExchangeIndent::FetchBill(const QString& SerialNo) {
    return Erp()->GetGiftExchangeIndent(LoginId(), SerialNo);
}

QString TDmGiftExchangeIndent::SendDelta(const QVariant& Delta) {
    return Erp()->SetGiftExchangeIndent(LoginId(), Delta);
}

void TDmGiftExchangeIndent::SendApprove(const QString& SerialNo) {
    Erp()->ApproveGiftExchangeIndent(LoginId(), SerialNo);
}

void TDmGiftExchangeIndent::SendUnApprove(const QString& SerialNo) {
    Erp()->UnApproveGiftExchangeIndent(LoginId(), SerialNo);
}

void TDmGiftExchangeIndent::SendNote(const QString& SerialNo, const QString& Note) {
    Erp()->UpdateGiftExchangeIndentNote(LoginId(), SerialNo, Note);
}

void TDmGiftExchangeIndent::SendTerminate(const QString& SerialNo) {
    Erp()->TerminateGiftExchangeIndent(LoginId(), SerialNo);
}

void TDmGiftExchangeIndent::NewLine() {
    CdsLines()->FieldByName(u"ExecuteQuantity"_s)->setAsInteger(0);
}

void TDmGiftExchangeIndent::ReadGifts() {
    TClientDataSet gifts;
    gifts.setData(UnpackVariant(Erp()->GetGift(LoginId(), QString())).toByteArray());
    m_gifts.clear();
    for (gifts.First(); !gifts.Eof(); gifts.Next())
        m_gifts.insert(gifts.FieldByName(u"ProductId"_s)->AsString().toUpper(),
                       FieldMoney(gifts.FieldByName(u"Bonuse"_s)));
}

Currency TDmGiftExchangeIndent::GiftBonuse(const QString& ProductId) {
    const QString key = ProductId.toUpper();
    if (!m_gifts.contains(key)) ReadGifts();
    const auto it = m_gifts.constFind(key);
    if (it == m_gifts.constEnd()) throw EKvoError(u"没有找到礼品的定义信息"_s);
    return *it;
}

void TDmGiftExchangeIndent::ChecksLast(TClientDataSet* DataSet) {
    if (DataSet != CdsLines()) return;
    const QString product = DataSet->FieldByName(u"ProductId"_s)->AsString();
    if (AnotherLineHas(DataSet, u"ProductId"_s, product, true)) {
        DataSet->FocusControl(DataSet->FieldByName(u"ProductCode"_s));
        throw EKvoError(u"商品不能重复"_s);
    }
    // Whatever a sheet or the grid brought, the gift list prices the line.
    TField* bonuse = DataSet->FieldByName(u"Bonuse"_s);
    const Currency unit = GiftBonuse(product);
    if (FieldMoney(bonuse) != unit) SetFieldMoney(bonuse, unit);
}
