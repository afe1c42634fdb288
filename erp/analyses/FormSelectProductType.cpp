/*
 * Offers the distinct, non-empty product types of the products that are not disabled. The
 * constructor already copies and shows the rows, so there is no separate opening step: Choose just
 * wraps the caller's handler, runs the dialog modally and returns whether something was picked.
 */
#include "erp/analyses/FormSelectProductType.h"

#include "core/DmGlobal.h"
#include "erp/masterdata/DmProduct.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/SumDBGrid.h"

#include <QSet>

using namespace Qt::StringLiterals;

TFormSelectProductType::TFormSelectProductType(QWidget* Parent)
    : TFormSelectBase(Parent, {.Refresh = false, .GroupTree = false, .Search = false, .SelectAll = false}) {
    setObjectName(u"FormSelectProductType"_s);
    SetCaption(u"选择商品类别"_s);
    SetResultDataSet(DeclareDataSet(this, u"CdsResult"_s, {{u"ProductType", u"商品类别", ftWideString, 30}}));
    Grid()->AddColumn(u"ProductType"_s);
    QSet<QString> seen;
    TField* state = nullptr;
    TField* type = nullptr;
    // The first product carrying a type brings it into the list, and later ones with the same type
    // are skipped. A type whose products are all disabled therefore does not appear.
    CopyRows(SignedIn().DmProduct()->CdsProduct(), [&](TClientDataSet* Row) {
        if (!state) {
            state = Row->FieldByName(u"State"_s);
            type = Row->FieldByName(u"ProductType"_s);
        }
        if (state->AsString() == u"禁用") return false;
        const QString t = type->AsString();
        if (t.isEmpty() || seen.contains(t)) return false;
        seen.insert(t);
        return true;
    });
    ShowRows(QString(), QString());
}

bool TFormSelectProductType::Choose(QWidget* Parent, TSelectEvent OnSelect) {
    TFormSelectProductType dialog(Parent);
    bool picked = false;
    // The flag lives in this call's frame, which outlasts the dialog and the handler stored in it.
    dialog.OnSelect = [&picked, OnSelect = std::move(OnSelect)](TClientDataSet* Row) {
        if (OnSelect) OnSelect(Row);
        picked = true;
    };
    ExecModal(dialog);
    return picked;
}

// Usable straight after construction, since the rows are there by then.
void TFormSelectProductType::HideItem(const QString& ProductType) {
    HideRow(u"ProductType"_s, ProductType);
}

QString TFormSelectProductType::SearchCondition(const QString& Literal) const {
    return u"(ProductType Like %1)"_s.arg(Literal);
}

void TFormSelectProductType::Help() {
    SignedIn().ShowHelpDoc(u"选择商品类别"_s);
}
