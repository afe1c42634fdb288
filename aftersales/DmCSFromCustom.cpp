/*
 * Manages the acceptance record of a work order, a bill with a head and no lines. Loading a bill
 * also loads the recently used products, which RecentValues narrows for the input lists and
 * SetCSFromCustom extends after a save. Approvals, notes and saves go to the server through the
 * Send methods under the current login. Two operations carry rules of their own: deletion is
 * refused while a later step stands on the order, and SmsNotify checks shop contact, customer
 * number, progress and age before it opens the sending form.
 */
#include "aftersales/DmCSFromCustom.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "erp/masterdata/DmAddressBook.h"
#include "erp/workspace/DmBill.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/FormSendSms.h"

#include <QSet>

#include <algorithm>
#include <tuple>

using namespace Qt::StringLiterals;

TDmCSFromCustom::TDmCSFromCustom(QObject* Owner) : TDmBillModule(Owner) {
    TClientDataSet* head =
        DeclareDataSet(this, u"CdsCSFromCustom"_s,
                       {{u"BillType", u"单据类别", ftWideString, 30, fsRequired},
                        {u"SerialNo", u"单据编号", ftWideString, 30, fsKey},
                        {u"NodeId", u"", ftGuid, 38, fsRequired | fsHidden},
                        {u"BillDate", u"受理日期", ftDateTime, 0, fsRequired, u"yyyy-mm-dd"},
                        {u"CustomName", u"顾客姓名", ftWideString, 30},
                        {u"CustomTel", u"顾客电话", ftWideString, 60},
                        {u"ProductType", u"商品类别", ftWideString, 30, fsRequired},
                        {u"ProductBrand", u"商品品牌", ftWideString, 30, fsRequired},
                        {u"ProductName", u"商品名称", ftWideString, 60, fsRequired},
                        {u"FaultDiscribe", u"故障描述", ftWideString, 300},
                        {u"UniqueCode", u"唯一码", ftWideString, 30, fsRequired},
                        {u"BuyDate", u"购买日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
                        {u"Note", u"受理备注", ftWideString, 300},
                        {u"SellerId", u"", ftGuid, 38, fsHidden},
                        {u"Guarantee", u"是否保修", ftWideString, 10, fsRequired},
                        {u"TestEngineer", u"检测工程师", ftWideString, 30},
                        {u"ProcessMode", u"处理方式", ftWideString, 10, fsRequired},
                        {u"Progress", u"进度", ftWideString, 10, fsRequired},
                        {u"State", u"状态", ftWideString, 10, fsKey | fsRequired},
                        {u"ModifyUser", u"受理制单人", ftWideString, 30},
                        {u"ModifyTime", u"", ftDateTime},
                        {u"ApproveUser", u"", ftWideString, 30},
                        {u"ApproveTime", u"", ftDateTime},
                        {u"NodeName", u"门店", ftWideString, 60, fsNotSent | fsRequired},
                        {u"SellerName", u"经销商", ftWideString, 60, fsNotSent},
                        {u"SellerTel", u"经销商电话", ftWideString, 30, fsNotSent},
                        {u"SellerAddr", u"经销商地址", ftWideString, 60, fsNotSent},
                        {u"SellerLinkMan", u"经销商联系人", ftWideString, 30, fsNotSent},
                        {u"NewUniqueCode", u"新唯一码", ftWideString, 30, fsNotSent},
                        {u"Mobile", u"会员手机号", ftWideString, 20, fsNotSent},
                        {u"MemberId", u"", ftGuid, 38, fsHidden}});
    // The shop's address and telephone are calculated fields, so they are no part of the fetched
    // record; CalcShopContact supplies them through OnCalcFields.
    for (const auto& [name, label, size] :
         {std::tuple{u"NodeAddr"_s, u"门店地址"_s, 60}, {u"NodeTel"_s, u"门店电话"_s, 30}}) {
        TField* f = head->AddField(ftWideString, name, size, fkCalculated);
        f->setDisplayLabel(label);
    }
    SetBillDataSets(head, nullptr, {.ShopTest = TBillShopTest::EveryUser, .TotalField = QString()});
    head->OnCalcFields = [this](TDataSet*) { CalcShopContact(); };
    // Deleting an order asks, after the base's guards, whether a later step still stands on it.
    auto baseGuard = head->BeforeDelete;
    // The earlier handler is captured by value, because assigning the new one replaces it. If it
    // throws, the later steps are not queried.
    head->BeforeDelete = [this, baseGuard](TDataSet* DataSet) {
        baseGuard(DataSet);
        CheckStepsBeforeDelete();
    };
    m_cdsProduct = DeclareDataSet(this, u"CdsProduct"_s,
                                  {{u"ProductType", u"商品类别", ftWideString, 30},
                                   {u"ProductBrand", u"商品品牌", ftWideString, 30},
                                   {u"ProductName", u"商品名称", ftWideString, 60}});
}

// The bill is fetched first, so a failure there leaves the recent products as they were. The index
// is dropped while the new packet loads and set again afterwards; its field order of type, brand
// and name is the order in which SetCSFromCustom passes its search key.
QVariant TDmCSFromCustom::FetchBill(const QString& SerialNo) {
    const QVariant bill = Erp()->GetCSFromCustom(LoginId(), SerialNo);
    m_cdsProduct->setIndexFieldNames(QString());
    LoadPacket(m_cdsProduct, Erp()->GetRecentCSProduct(LoginId()));
    // Rows that SetCSFromCustom appends are a local convenience, so they are kept out of the
    // change log.
    m_cdsProduct->setLogChanges(false);
    m_cdsProduct->setIndexFieldNames(u"ProductType;ProductBrand;ProductName"_s);
    return bill;
}

QString TDmCSFromCustom::SendDelta(const QVariant& Delta) {
    return Erp()->SetCSFromCustom(LoginId(), Delta);
}

void TDmCSFromCustom::SendApprove(const QString& SerialNo) {
    Erp()->ApproveCSFromCustom(LoginId(), SerialNo);
}

void TDmCSFromCustom::SendUnApprove(const QString& SerialNo) {
    Erp()->UnApproveCSFromCustom(LoginId(), SerialNo);
}

void TDmCSFromCustom::SendNote(const QString& SerialNo, const QString& Note) {
    Erp()->UpdateCSFromCustomNote(LoginId(), SerialNo, Note);
}

void TDmCSFromCustom::NewHead() {
    TClientDataSet* head = CdsHead();
    // The order of CSProgress decides where a new work order starts: its first entry is 待检测.
    head->FieldByName(u"Progress"_s)->setAsString(CSProgress.first());
    head->FieldByName(u"NewUniqueCode"_s)->setAsString(QString());
}

void TDmCSFromCustom::CheckStepsBeforeDelete() {
    const QString serial = CdsHead()->FieldByName(u"SerialNo"_s)->AsString();
    // The server gives the number on the first save, so an order without one has no later steps to
    // look for.
    if (serial.isEmpty()) return;
    TDmBill bill(this);
    bill.QueryCSBill(FilterEquals(u"SerialNo"_s, serial));
    TClientDataSet* steps = bill.CdsCSBill();
    if (steps->IsEmpty()) return;
    auto has = [steps](const QString& f) { return !steps->FieldByName(f)->AsString().trimmed().isEmpty(); };
    // Steps are tested from the last to the first, so the message names the one to remove next. An
    // order that was sent to the factory and has come back has both dates set: the user is told to
    // delete the return first, and on the next attempt the sending.
    if (has(u"ToCustomDate"_s)) throw EKvoError(u"不能删除受理信息，除非先删除取机信息"_s);
    if (has(u"FromFactoryDate"_s)) throw EKvoError(u"不能删除受理信息，除非先删除返回信息"_s);
    if (has(u"ToFactoryDate"_s)) throw EKvoError(u"不能删除受理信息，除非先删除返厂信息"_s);
    if (has(u"FixEngineer"_s)) throw EKvoError(u"不能删除受理信息，除非先删除维修信息"_s);
}

// The product is remembered only after SetBill returns, so a save that throws adds nothing. An
// empty head, or one still being edited, is skipped too. FindKey searches the three-field index
// for the exact type, brand and name, and a combination already listed is not added again.
QString TDmCSFromCustom::SetCSFromCustom(bool RestOnFail) {
    TClientDataSet* head = CdsHead();
    auto remember = [this, head] {
        if (head->IsEmpty() || IsEditing(head)) return;
        const QStringList names{u"ProductType"_s, u"ProductBrand"_s, u"ProductName"_s};
        QVariantList triple;
        for (const QString& f : names)
            triple << head->FieldByName(f)->AsString();
        if (m_cdsProduct->FindKey(triple)) return;
        m_cdsProduct->Append();
        for (int i = 0; i < 3; ++i)
            m_cdsProduct->FieldByName(names[i])->setAsString(triple[i].toString());
        m_cdsProduct->Post();
    };
    const QString serial = SetBill(RestOnFail);
    remember();
    return serial;
}

// Each field is narrowed by those above it: types by nothing, brands by type, names by type and
// brand. With rows (Phone, A, X1), (Phone, B, Y1) and (Phone, A, X2), asking for brands of Phone
// gives A and B, and asking for names of Phone and A gives X1 and X2. Arguments that do not apply
// to the requested field are ignored.
QStringList TDmCSFromCustom::RecentValues(const QString& Field, const QString& ProductType,
                                          const QString& ProductBrand) const {
    QStringList out;
    QSet<QString> seen;
    TField* type = m_cdsProduct->FieldByName(u"ProductType"_s);
    TField* brand = m_cdsProduct->FieldByName(u"ProductBrand"_s);
    TField* value = m_cdsProduct->FieldByName(Field);
    for (int row = 0, rows = m_cdsProduct->DisplayRowCount(); row < rows; ++row)
        m_cdsProduct->WithDisplayRow(row, [&] {
            // A return here leaves only the lambda, so it skips one row and the loop goes on.
            if (Field != u"ProductType" && type->AsString() != ProductType) return;
            if (Field == u"ProductName" && brand->AsString() != ProductBrand) return;
            const QString v = value->AsString();
            if (v.isEmpty() || seen.contains(v)) return;
            seen.insert(v);
            out << v;
        });
    std::sort(out.begin(), out.end());
    return out;
}

// The shop's contact details come in as arguments and only the product is read from the head, so
// the text can be built without the checks in SmsNotify.
QString TDmCSFromCustom::SmsText(const QString& NodeTel, const QString& NodeAddr) const {
    TClientDataSet* head = CdsHead();
    return u"尊敬的顾客，您送修的"_s + head->FieldByName(u"ProductType"_s)->AsString() +
           head->FieldByName(u"ProductBrand"_s)->AsString() +
           head->FieldByName(u"ProductName"_s)->AsString() +
           u"已经维修完毕，请尽快到店取机，谢谢！咨询电话："_s + NodeTel + u"，地址："_s + NodeAddr;
}

// The checks run from shop to customer to order, and the first that fails throws with its own
// message. Telephone and address are trimmed before the test, so blanks alone count as missing.
// CustomTel is free text that may yield several mobile numbers; the notice goes to the first one
// found.
bool TDmCSFromCustom::SmsNotify() {
    TDmGlobal& g = Global();
    TDmAddressBook* shops = g.DmNode();
    const QString tel = shops->GetAddressBookTel(g.NodeId()).trimmed();
    const QString addr = shops->GetAddressBookAddr(g.NodeId()).trimmed();
    if (tel.isEmpty() || addr.isEmpty())
        throw EKvoError(u"请先在基础数据下属门店中，设置本门店的电话和地址，这些联系信息会体现在短信中。"_s);
    TClientDataSet* head = CdsHead();
    QStringList mobiles;
    ExtractMobiles(head->FieldByName(u"CustomTel"_s)->AsString(), mobiles);
    if (mobiles.isEmpty()) throw EKvoError(u"售后工单上的顾客电话不是合法的手机号码"_s);
    // The message says that the repair is finished, so it fits no other progress.
    if (head->FieldByName(u"Progress"_s)->AsString() != u"待取机")
        throw EKvoError(u"售后工单的进度必须是待取机，才能发送取机通知短信"_s);
    // Exactly 15 days still pass; the acceptance date has no time of day.
    const QDateTime accepted = head->FieldByName(u"BillDate"_s)->AsDateTime();
    // The limit is 15 × 24 × 3600 = 1,296,000 seconds. An order accepted on the 1st at 00:00
    // passes up to the 16th at 00:00:00 and fails at 00:00:01.
    if (accepted.secsTo(g.RapidServerTime()) > qint64(15) * 24 * 3600)
        throw EKvoError(u"售后工单的受理日期必须在15天内，才能发送取机通知短信"_s);
    return TFormSendSms::Send(nullptr, g, mobiles.first(), SmsText(tel, addr));
}
