#pragma once

// "选择商品类别": the product types of the enabled products, each once, in the product cache's
// order; several picks unless OnlyOnce.

#include "toolkit/FormSelectBase.h"

class TFormSelectProductType : public TFormSelectBase {
    Q_OBJECT
public:
    explicit TFormSelectProductType(QWidget* Parent);

    // Shows the picker modally for several picks; true when anything was picked.
    static bool Choose(QWidget* Parent, TSelectEvent OnSelect);

    void HideItem(const QString& ProductType);

protected:
    QString SearchCondition(const QString& Literal) const override;
    bool RowDisabled() const override { return false; }
    void Help() override;
};
