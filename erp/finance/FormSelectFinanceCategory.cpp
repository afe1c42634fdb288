/*
 * Lets the user pick one finance category from the company's list. The constructor declares the
 * client-side result set and its two visible columns once; Open then fetches the list for the
 * signed-in login, copies its rows into that set and shows them by Category. HideItem and
 * SearchCondition both work on the category name, as no id is among the declared fields.
 */
#include "erp/finance/FormSelectFinanceCategory.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/SumDBGrid.h"

using namespace Qt::StringLiterals;

TFormSelectFinanceCategory::TFormSelectFinanceCategory(QWidget* Parent)
    : TFormSelectBase(Parent, {.SelectCaption = u"确定 Enter",
                               .CloseCaption = u"取消 Esc",
                               .Refresh = false,
                               .GroupTree = false,
                               .Search = false,
                               .SelectAll = false,
                               .EmptyPickCloses = true}) {
    setObjectName(u"FormSelectFinanceCategory"_s);
    SetCaption(u"选择科目"_s);
    m_cdsResult = DeclareDataSet(this, u"CdsResult"_s,
                                 {{u"Category", u"科目", ftWideString, 30},
                                  {u"Note", u"备注", ftWideString, 300},
                                  {u"ModifyUser", u"", ftWideString, 30, fsHidden},
                                  {u"ModifyTime", u"", ftDateTime, 0, fsHidden, u"yyyy-mm-dd hh:nn:ss"}});
    SetResultDataSet(m_cdsResult);
    for (const QString& f : {u"Category"_s, u"Note"_s})
        Grid()->AddColumn(f);
}

void TFormSelectFinanceCategory::Open() {
    TDmGlobal& g = SignedIn();
    // This set lives only for the call, so its rows must be copied into the picker's own set
    // before Open returns.
    TClientDataSet list;
    list.setData(UnpackVariant(g.RIOErpWeb()->GetFinanceCategory(g.LoginId())).toByteArray());
    CopyRows(&list, [](TClientDataSet*) { return true; });
    ShowRows(QString(), u"Category"_s);
    Grid()->setFocus();
}

void TFormSelectFinanceCategory::HideItem(const QString& Category) {
    HideRow(u"Category"_s, Category);
}

// Literal goes in as it comes and must arrive quoted with its wildcards: '%rent%' gives (Category
// Like '%rent%').
QString TFormSelectFinanceCategory::SearchCondition(const QString& Literal) const {
    return u"(Category Like %1)"_s.arg(Literal);
}

void TFormSelectFinanceCategory::Help() {
    SignedIn().ShowHelpDoc(u"选择科目"_s);
}
