#pragma once

// "选择商品型号": the brand-and-model pairs of the enabled products of some types, each once,
// grouped by brand; the search looks in brand and model.

#include "toolkit/FormSelectBase.h"

#include <QStringList>

class TFormSelectProductName : public TFormSelectBase {
    Q_OBJECT
public:
    explicit TFormSelectProductName(QWidget* Parent);

    // Shows the picker over the types (a "," or ";" list) for several picks, the pairs Hide
    // (brand followed by model) left out; true when anything was picked.
    static bool Choose(QWidget* Parent, const QString& ProductTypes, TSelectEvent OnSelect,
                       const QStringList& Hide = {});

    void Open(const QString& ProductTypes);
    // Leaves out the pair whose brand followed by model is BrandAndName (ignoring case).
    void HideItem(const QString& BrandAndName);

protected:
    QString SearchCondition(const QString& Literal) const override;
    bool RowDisabled() const override { return false; }
    void Help() override;
};
