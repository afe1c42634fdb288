#include "erp/workspace/DmBill.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "erp/workspace/ErpRightTables.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/FieldSpec.h"

#include <QApplication>
#include <QHash>

#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QHash<QString, TDmBill::TBillOpener>& Openers() {
    static QHash<QString, TDmBill::TBillOpener> openers;
    return openers;
}

const char16_t* Money = u"###,###,###,##0.00";

// How one list is read and folded: its service query and select text, the key that makes a row
// per bill, the head fields taken from a bill's first line and the fields whose values of all its
// lines are joined.
struct TListSpec {
    decltype(&IKvoErpWeb::GetStockBill) Method; // every list query has the same parameters
    const char16_t* SelectFields;
    const char16_t* Key;
    QStringList Copied;
    QStringList Joined;
    bool JoinAlways = false; // every non-empty value is appended (member bills)
};

// Rebuilds a list set empty, indexed on its key.
void Restart(TClientDataSet* ds, const QString& key) {
    if (ds->Active()) ds->Close();
    ds->setIndexFieldNames(QString());
    ds->CreateDataSet();
    ds->setLogChanges(false);
    ds->setIndexFieldNames(key);
}

const TListSpec& SpecOf(TDmBill::TBillList List) {
    static const TListSpec specs[] = {
        {&IKvoErpWeb::GetStockBill,
         u"BillDate,BillType,SerialNo,NodeName,PartnerName,DepotName,PartnerDepotName,Handler,ModifyUser,"
         u"Note,"
         "State,IndentSerialNo,FreightCompanyName,FreightSerialNo,Total,Remark",
         u"NodeName;BillType;SerialNo",
         {u"BillDate"_s, u"BillType"_s, u"SerialNo"_s, u"NodeName"_s, u"PartnerName"_s, u"DepotName"_s,
          u"PartnerDepotName"_s, u"Handler"_s, u"Note"_s, u"State"_s, u"Total"_s, u"IndentSerialNo"_s,
          u"FreightCompanyName"_s, u"FreightSerialNo"_s, u"ModifyUser"_s},
         {u"Remark"_s}},
        {&IKvoErpWeb::GetVirtualBill,
         u"BillDate,BillType,SerialNo,NodeName,CustomName,Mobile,Handler,ModifyUser,Note,State,Total,Remark",
         u"NodeName;BillType;SerialNo",
         {u"BillDate"_s, u"BillType"_s, u"SerialNo"_s, u"NodeName"_s, u"CustomName"_s, u"Mobile"_s,
          u"Handler"_s, u"Note"_s, u"State"_s, u"ModifyUser"_s, u"Total"_s},
         {u"Remark"_s}},
        {&IKvoErpWeb::GetFinanceBill,
         u"BillDate,BillType,SerialNo,PartnerName,NodeName,BankName,Total,State,Note,Remark",
         u"BillType;SerialNo",
         {u"BillDate"_s, u"BillType"_s, u"SerialNo"_s, u"State"_s, u"NodeName"_s, u"Total"_s, u"Note"_s},
         {u"PartnerName"_s, u"BankName"_s, u"Remark"_s}},
        {&IKvoErpWeb::GetMemberBill,
         u"BillDate,BillType,SerialNo,NodeName,State,Bonuse,Note,Remark",
         u"BillType;SerialNo",
         {u"BillDate"_s, u"BillType"_s, u"NodeName"_s, u"SerialNo"_s, u"Note"_s, u"State"_s, u"Bonuse"_s},
         {u"Remark"_s},
         true},
        // An order is listed with its first line's partner and total.
        {&IKvoErpWeb::GetIndentBill,
         u"",
         u"BillType;SerialNo",
         {u"BillDate"_s, u"BillType"_s, u"SerialNo"_s, u"NodeName"_s, u"PartnerName"_s, u"Note"_s, u"State"_s,
          u"Total"_s},
         {}},
    };
    return specs[int(List)];
}

} // namespace

void TDmBill::RegisterBillDialog(const QStringList& BillTypes, TBillOpener Opener) {
    for (const QString& type : BillTypes)
        Openers().insert(type, Opener);
}

TDmBill::TDmBill(QObject* Owner) : TDataModule(Owner) {
    const TFieldSpec billDate{u"BillDate", u"单据日期", ftDateTime, 0, 0, u"yyyy-mm-dd"};
    const TFieldSpec billType{u"BillType", u"单据类别", ftWideString, 30};
    const TFieldSpec serialNo{u"SerialNo", u"单据编号", ftWideString, 30};
    const TFieldSpec nodeName{u"NodeName", u"门店", ftWideString, 60};
    const TFieldSpec productName{u"ShopProductName", u"商品全称", ftWideString, 100};
    const TFieldSpec productCode{u"ProductCode", u"商品编码", ftWideString, 30};
    const TFieldSpec total{u"Total", u"金额", ftBCD, 4, 0, Money};
    const TFieldSpec handler{u"Handler", u"经手人", ftWideString, 30};
    const TFieldSpec remark{u"Remark", u"明细摘要", ftWideString, 300};
    const TFieldSpec note{u"Note", u"备注", ftWideString, 300};
    const TFieldSpec state{u"State", u"状态", ftWideString, 10};
    const TFieldSpec mobile{u"Mobile", u"会员手机号", ftWideString, 20};
    const TFieldSpec modifyUser{u"ModifyUser", u"制单人", ftWideString, 30};
    m_lists[int(TBillList::Stock)] =
        DeclareDataSet(this, u"CdsStockBill"_s,
                       {billDate,
                        billType,
                        serialNo,
                        nodeName,
                        {u"DepotName", u"仓库", ftWideString, 30},
                        {u"PartnerName", u"往来单位", ftWideString, 60},
                        productName,
                        productCode,
                        {u"UniqueCode", u"唯一码", ftWideString, 30},
                        total,
                        handler,
                        remark,
                        note,
                        state,
                        {u"IndentSerialNo", u"订单编号", ftWideString, 30},
                        {u"PartnerDepotName", u"往来单位仓库", ftWideString, 30, fsHidden},
                        {u"FreightCompanyName", u"快递公司", ftWideString, 30},
                        {u"FreightSerialNo", u"快递单号", ftWideString, 30},
                        modifyUser});
    m_lists[int(TBillList::Virtual)] = DeclareDataSet(this, u"CdsVirtualBill"_s,
                                                      {billDate,
                                                       billType,
                                                       serialNo,
                                                       nodeName,
                                                       {u"CustomName", u"顾客姓名", ftWideString, 60},
                                                       productName,
                                                       productCode,
                                                       total,
                                                       handler,
                                                       remark,
                                                       note,
                                                       state,
                                                       mobile,
                                                       modifyUser});
    m_lists[int(TBillList::Finance)] =
        DeclareDataSet(this, u"CdsFinanceBill"_s,
                       {billDate,
                        billType,
                        serialNo,
                        nodeName,
                        {u"BankName", u"银行账户", ftWideString, 1000},
                        {u"PartnerName", u"往来单位", ftWideString, 2000},
                        total,
                        remark,
                        note,
                        state,
                        productName,
                        productCode,
                        {u"ReferBillType", u"关联单据类别", ftWideString, 30},
                        {u"ReferSerialNo", u"关联单据编号", ftWideString, 30}});
    m_lists[int(TBillList::Member)] = DeclareDataSet(this, u"CdsMemberBill"_s,
                                                     {billDate,
                                                      billType,
                                                      serialNo,
                                                      nodeName,
                                                      {u"MemberId", u"", ftGuid, 38, fsHidden},
                                                      mobile,
                                                      {u"MemberName", u"会员姓名", ftWideString, 30},
                                                      {u"Bonuse", u"金额", ftBCD, 4, 0, Money},
                                                      remark,
                                                      note,
                                                      state});
    m_lists[int(TBillList::Indent)] = DeclareDataSet(this, u"CdsIndentBill"_s,
                                                     {billDate,
                                                      billType,
                                                      serialNo,
                                                      nodeName,
                                                      {u"PartnerName", u"往来单位", ftWideString, 60},
                                                      productName,
                                                      total,
                                                      note,
                                                      state,
                                                      productCode});
    m_csBill = new TClientDataSet(this);
    m_csBill->setObjectName(u"CdsCSBill"_s);
}

QString TDmBill::SendDelta(const QVariant&) {
    throw EKvoError(u"单据列表不能保存"_s);
}

bool TDmBill::OpenBill(const QString& BillType, const QString& SerialNo, const QString& LocateUniqueCode) {
    // A type no dialog opens is refused by name before its right is asked: the right's mask
    // knows no module of that name either.
    const auto it = Openers().constFind(BillType);
    if (it == Openers().constEnd()) {
        // A kind of bill the system has, whose dialog this version does not bring yet, is said
        // to be missing; only a name no bill has is an error.
        if (!erp_rights::IsErpModule(BillType)) throw EKvoError(u"未知的单据类型: "_s + BillType);
        ShowMessage(u"本版本尚未提供该功能。"_s);
        return false;
    }
    Global().DmErpPermission()->CheckPermission(BillType, u"查看"_s, QString(), true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const bool changed = (*it)(this, BillType, SerialNo, LocateUniqueCode);
        QApplication::restoreOverrideCursor();
        return changed;
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
}

QString TDmBill::JoinText(const QString& Old, const QString& Value, bool Always) {
    if (Value.isEmpty()) return Old;
    if (Old.isEmpty()) return Value;
    if (!Always && Old.contains(Value, Qt::CaseInsensitive)) return Old;
    return Old + u"; "_s + Value;
}

void TDmBill::Query(TBillList List, const QString& Filter) {
    const TListSpec& spec = SpecOf(List);
    TClientDataSet lines;
    lines.setData(UnpackVariant((Global().RIOErpWeb()->*spec.Method)(Global().LoginId(), Filter,
                                                                     QString::fromUtf16(spec.SelectFields)))
                      .toByteArray());
    Fold(List, &lines);
}

void TDmBill::Fold(TBillList List, TClientDataSet* Lines) {
    const TListSpec& spec = SpecOf(List);
    TClientDataSet* ds = m_lists[int(List)];
    const QStringList keyFields = QString::fromUtf16(spec.Key).split(u';');
    Restart(ds, QString::fromUtf16(spec.Key));
    std::vector<const TField*> key;
    for (const QString& f : keyFields)
        key.push_back(Lines->FieldByName(f));
    std::vector<std::pair<TField*, const TField*>> copied, joined;
    for (const QString& f : spec.Copied)
        copied.emplace_back(ds->FieldByName(f), Lines->FieldByName(f));
    for (const QString& f : spec.Joined)
        joined.emplace_back(ds->FieldByName(f), Lines->FieldByName(f));
    for (Lines->First(); !Lines->Eof(); Lines->Next()) {
        QVariantList values;
        for (const TField* f : key)
            values << f->AsString();
        if (ds->FindKey(values)) {
            if (joined.empty()) continue;
            ds->Edit();
        } else {
            ds->Append();
            for (const auto& [to, from] : copied)
                to->setValue(from->Value());
        }
        for (const auto& [to, from] : joined)
            to->setAsString(JoinText(to->AsString(), from->AsString(), spec.JoinAlways));
        ds->Post();
    }
    ds->First();
}

void TDmBill::QueryCSBill(const QString& Filter) {
    const QVariant packet = Global().RIOErpWeb()->GetCSBill(Global().LoginId(), Filter, QString());
    m_csBill->setData(UnpackVariant(packet).toByteArray());
}
