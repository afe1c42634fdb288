#include "erp/workspace/DmBill.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

#include <QApplication>
#include <QHash>

using namespace Qt::StringLiterals;

namespace {

QHash<QString, TDmBill::TBillOpener>& Openers() {
    static QHash<QString, TDmBill::TBillOpener> openers;
    return openers;
}

const char16_t* Money = u"###,###,###,##0.00";

// Rebuilds a list set empty, indexed on its key.
void Restart(TClientDataSet* ds, const QString& key) {
    if (ds->Active()) ds->Close();
    ds->setIndexFieldNames(QString());
    ds->CreateDataSet();
    ds->setLogChanges(false);
    ds->setIndexFieldNames(key);
}

} // namespace

void TDmBill::RegisterBillDialog(const QStringList& BillTypes, TBillOpener Opener) {
    for (const QString& type : BillTypes)
        Openers().insert(type, Opener);
}

TDmBill::TDmBill(QObject* Owner) : TDataModule(Owner) {
    m_stockBill = DeclareDataSet(this, u"CdsStockBill"_s,
                                 {{u"BillDate", u"单据日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
                                  {u"BillType", u"单据类别", ftWideString, 30},
                                  {u"SerialNo", u"单据编号", ftWideString, 30},
                                  {u"NodeName", u"门店", ftWideString, 60},
                                  {u"DepotName", u"仓库", ftWideString, 30},
                                  {u"PartnerName", u"往来单位", ftWideString, 60},
                                  {u"ShopProductName", u"商品全称", ftWideString, 100},
                                  {u"ProductCode", u"商品编码", ftWideString, 30},
                                  {u"UniqueCode", u"唯一码", ftWideString, 30},
                                  {u"Total", u"金额", ftBCD, 4, 0, Money},
                                  {u"Handler", u"经手人", ftWideString, 30},
                                  {u"Remark", u"明细摘要", ftWideString, 300},
                                  {u"Note", u"备注", ftWideString, 300},
                                  {u"State", u"状态", ftWideString, 10},
                                  {u"IndentSerialNo", u"订单编号", ftWideString, 30},
                                  {u"PartnerDepotName", u"往来单位仓库", ftWideString, 30, fsHidden},
                                  {u"FreightCompanyName", u"快递公司", ftWideString, 30},
                                  {u"FreightSerialNo", u"快递单号", ftWideString, 30},
                                  {u"ModifyUser", u"制单人", ftWideString, 30}});
    m_indentBill = DeclareDataSet(this, u"CdsIndentBill"_s,
                                  {{u"BillDate", u"单据日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
                                   {u"BillType", u"单据类别", ftWideString, 30},
                                   {u"SerialNo", u"单据编号", ftWideString, 30},
                                   {u"NodeName", u"门店", ftWideString, 60},
                                   {u"PartnerName", u"往来单位", ftWideString, 60},
                                   {u"ShopProductName", u"商品全称", ftWideString, 100},
                                   {u"Total", u"金额", ftBCD, 4, 0, Money},
                                   {u"Note", u"备注", ftWideString, 300},
                                   {u"State", u"状态", ftWideString, 10},
                                   {u"ProductCode", u"商品编码", ftWideString, 30}});
}

QString TDmBill::SendDelta(const QVariant&) {
    throw EKvoError(u"单据列表不能保存"_s);
}

bool TDmBill::OpenBill(const QString& BillType, const QString& SerialNo, const QString& LocateUniqueCode) {
    // A type no dialog opens is refused by name before its right is asked: the right's mask
    // knows no module of that name either.
    const auto it = Openers().constFind(BillType);
    if (it == Openers().constEnd()) throw EKvoError(u"未知的单据类型: "_s + BillType);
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

void TDmBill::QueryStockBill(const QString& Filter) {
    TClientDataSet lines;
    lines.setData(
        UnpackVariant(Global().RIOErpWeb()->GetStockBill(
                          Global().LoginId(), Filter,
                          u"BillDate,BillType,SerialNo,NodeName,PartnerName,DepotName,PartnerDepotName,"
                          "Handler,ModifyUser,Note,State,IndentSerialNo,FreightCompanyName,"
                          "FreightSerialNo,Total,Remark"_s))
            .toByteArray());
    Restart(m_stockBill, u"NodeName;BillType;SerialNo"_s);
    for (lines.First(); !lines.Eof(); lines.Next()) {
        auto value = [&](const QString& f) { return lines.FieldByName(f)->AsString(); };
        if (m_stockBill->FindKey({value(u"NodeName"_s), value(u"BillType"_s), value(u"SerialNo"_s)})) {
            m_stockBill->Edit();
        } else {
            m_stockBill->Append();
            for (const QString& f :
                 {u"BillType"_s, u"SerialNo"_s, u"NodeName"_s, u"PartnerName"_s, u"DepotName"_s,
                  u"PartnerDepotName"_s, u"Handler"_s, u"Note"_s, u"State"_s, u"IndentSerialNo"_s,
                  u"FreightCompanyName"_s, u"FreightSerialNo"_s, u"ModifyUser"_s})
                m_stockBill->FieldByName(f)->setAsString(value(f));
            m_stockBill->FieldByName(u"BillDate"_s)
                ->setAsDateTime(lines.FieldByName(u"BillDate"_s)->AsDateTime());
            m_stockBill->FieldByName(u"Total"_s)->setAsBCD(lines.FieldByName(u"Total"_s)->AsBCD());
        }
        TField* remark = m_stockBill->FieldByName(u"Remark"_s);
        remark->setAsString(JoinText(remark->AsString(), value(u"Remark"_s)));
        m_stockBill->Post();
    }
    m_stockBill->First();
}

void TDmBill::QueryIndentBill(const QString& Filter) {
    TClientDataSet lines;
    lines.setData(UnpackVariant(Global().RIOErpWeb()->GetIndentBill(Global().LoginId(), Filter, QString()))
                      .toByteArray());
    Restart(m_indentBill, u"BillType;SerialNo"_s);
    for (lines.First(); !lines.Eof(); lines.Next()) {
        auto value = [&](const QString& f) { return lines.FieldByName(f)->AsString(); };
        // An order is listed with its first line's partner and total.
        if (m_indentBill->FindKey({value(u"BillType"_s), value(u"SerialNo"_s)})) continue;
        m_indentBill->Append();
        for (const QString& f :
             {u"BillType"_s, u"SerialNo"_s, u"NodeName"_s, u"PartnerName"_s, u"Note"_s, u"State"_s})
            m_indentBill->FieldByName(f)->setAsString(value(f));
        m_indentBill->FieldByName(u"BillDate"_s)
            ->setAsDateTime(lines.FieldByName(u"BillDate"_s)->AsDateTime());
        m_indentBill->FieldByName(u"Total"_s)->setAsBCD(lines.FieldByName(u"Total"_s)->AsBCD());
        m_indentBill->Post();
    }
    m_indentBill->First();
}
