/*
 * Fetches the enabled pay types from the server while the dialog is being constructed and shows
 * them sorted by name. There is no separate Open, so a caller can hide types as soon as the object
 * exists, and a failing request surfaces from the constructor.
 */
#include "erp/workspace/FormSelectPayType.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/SumDBGrid.h"

using namespace Qt::StringLiterals;

TFormSelectPayType::TFormSelectPayType(QWidget* Parent)
    : TFormSelectBase(Parent, {.Refresh = false, .GroupTree = false, .Search = false, .SelectAll = false}) {
    setObjectName(u"FormSelectPayType"_s);
    SetCaption(u"选择支付方式"_s);
    m_cdsResult = DeclareDataSet(this, u"CdsResult"_s,
                                 {{u"PayType", u"支付方式", ftWideString, 30},
                                  {u"Note", u"备注", ftWideString, 300},
                                  {u"State", u"启用状态", ftWideString, 10},
                                  {u"ModifyUser", u"", ftWideString, 30, fsHidden},
                                  {u"ModifyTime", u"", ftDateTime, 0, fsHidden, u"yyyy-mm-dd hh:nn:ss"}});
    SetResultDataSet(m_cdsResult);
    for (const QString& f : {u"PayType"_s, u"Note"_s, u"State"_s})
        Grid()->AddColumn(f);
    TDmGlobal& g = SignedIn();
    TClientDataSet list;
    // The server already leaves out the other states, which is why the copy below accepts every
    // row.
    list.setData(UnpackVariant(g.RIOErpWeb()->GetPayType(g.LoginId(), u"(State = '启用')"_s)).toByteArray());
    CopyRows(&list, [](TClientDataSet*) { return true; });
    // Must follow CopyRows, since it presents the rows that were copied.
    ShowRows(QString(), u"PayType"_s);
    Grid()->setFocus();
}

// Compares the name exactly, including letter case, because a pay type is identified here by its
// name and has no id field.
void TFormSelectPayType::HideItem(const QString& PayType) {
    HideRows(
        [&PayType](TClientDataSet* Row) { return Row->FieldByName(u"PayType"_s)->AsString() == PayType; });
}

QString TFormSelectPayType::SearchCondition(const QString& Literal) const {
    return u"(PayType Like %1)"_s.arg(Literal);
}

bool TFormSelectPayType::RowDisabled() const {
    return m_cdsResult->FieldByName(u"State"_s)->AsString() == u"禁用";
}

void TFormSelectPayType::Help() {
    SignedIn().ShowHelpDoc(u"选择支付方式"_s);
}
