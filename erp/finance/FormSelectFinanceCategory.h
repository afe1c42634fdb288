#pragma once

// "选择科目": the company's finance categories, by name; a bank entry's line takes its category
// here.

#include "toolkit/FormSelectBase.h"

class TFormSelectFinanceCategory : public TFormSelectBase {
    Q_OBJECT
public:
    explicit TFormSelectFinanceCategory(QWidget* Parent);

    void Open();
    void HideItem(const QString& Category);

protected:
    QString SearchCondition(const QString& Literal) const override;
    bool RowDisabled() const override { return false; }
    void Help() override;

private:
    TClientDataSet* m_cdsResult;
};
