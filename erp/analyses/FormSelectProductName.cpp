/*
 * Fills a picker with the distinct brand-and-model pairs found in the signed-in session's product
 * cache, restricted to a list of product types. Choose runs the whole cycle: it builds the dialog,
 * lets Open copy the rows, takes out the pairs to hide, then runs the dialog modally and reports
 * whether a pick was made.
 */
#include "erp/analyses/FormSelectProductName.h"

#include "core/DmGlobal.h"
#include "erp/masterdata/DmProduct.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/SumDBGrid.h"

#include <QSet>

using namespace Qt::StringLiterals;

TFormSelectProductName::TFormSelectProductName(QWidget* Parent)
    : TFormSelectBase(Parent, {.Refresh = false, .SelectAll = false}) {
    setObjectName(u"FormSelectProductName"_s);
    SetCaption(u"选择商品型号"_s);
    SetResultDataSet(DeclareDataSet(
        this, u"CdsResult"_s,
        {{u"ProductBrand", u"商品品牌", ftWideString, 30}, {u"ProductName", u"商品型号", ftWideString, 60}}));
    Grid()->AddColumn(u"ProductBrand"_s);
    Grid()->AddColumn(u"ProductName"_s);
}

bool TFormSelectProductName::Choose(QWidget* Parent, const QString& ProductTypes, TSelectEvent OnSelect,
                                    const QStringList& Hide) {
    TFormSelectProductName dialog(Parent);
    dialog.Open(ProductTypes);
    // Hiding works on the rows Open has copied, so it has to come after it.
    for (const QString& pair : Hide)
        dialog.HideItem(pair);
    bool picked = false;
    // The wrapper sets picked after the caller's handler returns, so a handler that throws does
    // not count as a pick.
    dialog.OnSelect = [&picked, OnSelect = std::move(OnSelect)](TClientDataSet* Row) {
        if (OnSelect) OnSelect(Row);
        picked = true;
    };
    ExecModal(dialog);
    return picked;
}

void TFormSelectProductName::Open(const QString& ProductTypes) {
    QSet<QString> wanted;
    // Both separators end up as ";" and blanks around a type are dropped: "A, B;;C" gives A, B and
    // C. An empty list matches no named type.
    for (const QString& t : QString(ProductTypes).replace(u',', u';').split(u';', Qt::SkipEmptyParts))
        wanted.insert(t.trimmed());
    QSet<QString> seen;
    TField *state = nullptr, *type = nullptr, *brand = nullptr, *name = nullptr;
    CopyRows(SignedIn().DmProduct()->CdsProduct(), [&](TClientDataSet* Row) {
        // The fields are looked up on the first row and reused, which relies on the same dataset
        // being passed for each row.
        if (!state) {
            state = Row->FieldByName(u"State"_s);
            type = Row->FieldByName(u"ProductType"_s);
            brand = Row->FieldByName(u"ProductBrand"_s);
            name = Row->FieldByName(u"ProductName"_s);
        }
        if (state->AsString() == u"禁用" || !wanted.contains(type->AsString())) return false;
        // The separator keeps brand "A" with model "BC" apart from brand "AB" with model "C".
        const QString key = brand->AsString() + u'\x1f' + name->AsString();
        if (seen.contains(key)) return false;
        seen.insert(key);
        return true;
    });
    ShowRows(u"ProductBrand"_s, u"ProductBrand;ProductName"_s);
}

void TFormSelectProductName::HideItem(const QString& BrandAndName) {
    bool hidden = false;
    HideRows([&](TClientDataSet* Row) {
        // One call hides at most one row, even if another pair joins to the same text.
        if (hidden) return false;
        hidden =
            (Row->FieldByName(u"ProductBrand"_s)->AsString() + Row->FieldByName(u"ProductName"_s)->AsString())
                .compare(BrandAndName, Qt::CaseInsensitive) == 0;
        return hidden;
    });
}

QString TFormSelectProductName::SearchCondition(const QString& Literal) const {
    // The literal comes quoted, its wildcards escaped.
    return u"(ProductBrand Like %1) or (ProductName Like %1)"_s.arg(Literal);
}

void TFormSelectProductName::Help() {
    SignedIn().ShowHelpDoc(u"选择商品型号"_s);
}
