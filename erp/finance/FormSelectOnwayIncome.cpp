/*
 * Offers takings that are not yet booked, several picks in one showing. Open lets a temporary data
 * module run the query and copies its detail rows into the picker's own set, which is declared
 * from the same field list so that the two layouts agree. IncSerialNo and PayType together
 * identify a row.
 */
#include "erp/finance/FormSelectOnwayIncome.h"

#include "core/DmGlobal.h"
#include "erp/finance/DmOnwayIncome.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/SumDBGrid.h"

using namespace Qt::StringLiterals;

TFormSelectOnwayIncome::TFormSelectOnwayIncome(QWidget* Parent)
    : TFormSelectBase(Parent, {.Refresh = false, .SelectAll = false, .GroupingKey = u"选择日结单据"}) {
    setObjectName(u"FormSelectOnwayIncome"_s);
    SetCaption(u"选择日结单据"_s);
    m_cdsResult = DeclareDataSet(this, u"CdsResult"_s, TDmOnwayIncome::Fields());
    m_cdsResult->FieldByName(u"IncSerialNo"_s)->setDisplayLabel(u"日结单号"_s);
    m_cdsResult->FieldByName(u"IncBillDate"_s)->setDisplayLabel(u"日结日期"_s);
    SetResultDataSet(m_cdsResult);
    for (const QString& f : {u"IncBillDate"_s, u"NodeName"_s, u"PayType"_s, u"IncTotal"_s,
                             u"IncRemainTotal"_s, u"IncSerialNo"_s, u"Handler"_s, u"Note"_s, u"Remark"_s})
        Grid()->AddColumn(f);
    Grid()->setSumFields(u"IncRemainTotal"_s);
    SetOnlyOnce(false);
}

void TFormSelectOnwayIncome::Open() {
    RestartRows();
    // The module has no owner and ends with this method, rows included, so the copy has to be made
    // before Open returns.
    TDmOnwayIncome onway(nullptr);
    onway.Open(QString());
    CopyRows(onway.CdsDetail(), [](TClientDataSet*) { return true; });
    ShowRows(GroupingOr(u"IncBillDate,NodeName"_s), u"IncBillDate;NodeName;PayType"_s);
    Grid()->setFocus();
}

// Both parts must match, ignoring case: hiding bill A1 with 现金 leaves a row of A1 with another pay
// type in the list.
void TFormSelectOnwayIncome::HideItem(const QString& IncSerialNo, const QString& PayType) {
    HideRows([&](TClientDataSet* Row) {
        return Row->FieldByName(u"IncSerialNo"_s)->AsString().compare(IncSerialNo, Qt::CaseInsensitive) ==
                   0 &&
               Row->FieldByName(u"PayType"_s)->AsString().compare(PayType, Qt::CaseInsensitive) == 0;
    });
}

QString TFormSelectOnwayIncome::SearchCondition(const QString& Literal) const {
    // One arg call replaces each %1, so the same text is tried against all four fields.
    return u"(NodeName Like %1) or (IncSerialNo Like %1) or (PayType Like %1) or (Handler Like %1)"_s.arg(
        Literal);
}

void TFormSelectOnwayIncome::Help() {
    SignedIn().ShowHelpDoc(u"选择日结单据"_s);
}
