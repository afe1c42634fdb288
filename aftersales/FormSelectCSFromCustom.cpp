/*
 * Lets the user pick work orders for another bill. Open runs the given condition through its own
 * TDmBill and copies the answer into m_cdsResult, the data set the base dialog shows and picks
 * from. The copy is separate from the query's data, so changes to the list leave the query result
 * as it was. SearchCondition supplies the text search for the base.
 */
#include "aftersales/FormSelectCSFromCustom.h"

#include "core/DmGlobal.h"
#include "erp/workspace/DmBill.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/SumDBGrid.h"

using namespace Qt::StringLiterals;

TFormSelectCSFromCustom::TFormSelectCSFromCustom(QWidget* Parent)
    : TFormSelectBase(Parent, {.Refresh = false, .GroupingKey = u"选择售后工单"}) {
    setObjectName(u"FormSelectCSFromCustom"_s);
    SetCaption(u"选择故障机"_s);
    // The constructor takes the signed-in global, not an owner, so the parent is set afterwards
    // and the dialog frees the module.
    m_dmBill = new TDmBill(&SignedIn());
    m_dmBill->setParent(this);
    // The product type, fault description and acceptance note are hidden but still filled, so that
    // the row given to OnSelect carries them.
    m_cdsResult = DeclareDataSet(this, u"CdsResult"_s,
                                 {{u"BillDate", u"单据日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
                                  {u"BillType", u"单据类别", ftWideString, 30, fsHidden},
                                  {u"SerialNo", u"单据编号", ftWideString, 30},
                                  {u"NodeName", u"门店", ftWideString, 60},
                                  {u"PartnerName", u"往来单位", ftWideString, 60},
                                  {u"CustomName", u"顾客姓名", ftWideString, 30},
                                  {u"CustomTel", u"顾客电话", ftWideString, 60},
                                  {u"ProductType", u"商品类别", ftWideString, 60, fsHidden},
                                  {u"ProductBrand", u"商品品牌", ftWideString, 30},
                                  {u"ProductName", u"商品名称", ftWideString, 60},
                                  {u"UniqueCode", u"唯一码", ftWideString, 30},
                                  {u"Guarantee", u"是否保修", ftWideString, 10},
                                  {u"ProcessMode", u"处理方式", ftWideString, 10},
                                  {u"Progress", u"进度", ftWideString, 10},
                                  {u"FaultDiscribe", u"故障描述", ftWideString, 300, fsHidden},
                                  {u"FromCustomNote", u"受理备注", ftWideString, 300, fsHidden}});
    SetResultDataSet(m_cdsResult);
    // Only these fields get a grid column; a field added to the data set alone would not be seen
    // here.
    for (const QString& f : {u"BillDate"_s, u"SerialNo"_s, u"NodeName"_s, u"PartnerName"_s, u"CustomName"_s,
                             u"CustomTel"_s, u"ProductBrand"_s, u"ProductName"_s, u"UniqueCode"_s,
                             u"Guarantee"_s, u"ProcessMode"_s, u"Progress"_s})
        Grid()->AddColumn(f);
}

// Filter is passed to the query unchanged and has to be a complete condition. The query runs
// before the old rows are dropped, and an empty answer simply gives an empty list.
void TFormSelectCSFromCustom::Open(const QString& Filter) {
    m_dmBill->QueryCSBill(Filter);
    TClientDataSet* orders = m_dmBill->CdsCSBill();
    RestartRows();
    for (orders->First(); !orders->Eof(); orders->Next()) {
        m_cdsResult->Append();
        for (const QString& f :
             {u"BillDate"_s, u"SerialNo"_s, u"NodeName"_s, u"CustomName"_s, u"CustomTel"_s, u"ProductType"_s,
              u"ProductBrand"_s, u"ProductName"_s, u"UniqueCode"_s, u"Guarantee"_s, u"ProcessMode"_s,
              u"Progress"_s, u"FaultDiscribe"_s, u"FromCustomNote"_s})
            m_cdsResult->FieldByName(f)->setValue(orders->FieldByName(f)->Value());
        // Set apart from the loop above because the names differ: the order's SellerName is shown
        // as PartnerName.
        m_cdsResult->FieldByName(u"PartnerName"_s)
            ->setAsString(orders->FieldByName(u"SellerName"_s)->AsString());
        m_cdsResult->Post();
    }
    // Rows are ordered by date, then by serial number for orders of the same day.
    ShowRows(GroupingOr(u"ProductBrand"_s), u"BillDate;SerialNo"_s);
}

// Joins one test per field with "or", so a hit in any of the five is enough. With the literal
// '%abc%' the text starts (CustomName Like '%abc%') or (CustomTel Like '%abc%'). The literal is
// inserted as it stands, so it must arrive quoted and with its wildcards.
QString TFormSelectCSFromCustom::SearchCondition(const QString& Literal) const {
    QStringList parts;
    for (const char16_t* f : {u"CustomName", u"CustomTel", u"ProductBrand", u"ProductName", u"UniqueCode"})
        parts << u"(%1 Like %2)"_s.arg(QString::fromUtf16(f), Literal);
    return parts.join(u" or "_s);
}

void TFormSelectCSFromCustom::Help() {
    SignedIn().ShowHelpDoc(u"选择维修工单"_s);
}
