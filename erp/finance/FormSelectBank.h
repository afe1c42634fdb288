#pragma once

// "选择银行账户": the enabled bank accounts of one shop, by name; the finance bills pick their
// accounts here.

#include "toolkit/FormSelectBase.h"

class TFormSelectBank : public TFormSelectBase {
    Q_OBJECT
public:
    explicit TFormSelectBank(QWidget* Parent);

    // Shows the picker of the shop's accounts modally with OnlyOnce, Hide left out; true when it
    // closed with a pick.
    static bool Choose(QWidget* Parent, const QString& NodeId, const QString& Hide, TSelectEvent OnSelect);

    void Open(const QString& NodeId);
    void HideItem(const QString& BankId);

protected:
    QString SearchCondition(const QString& Literal) const override;
    bool RowDisabled() const override;
    void Help() override;

private:
    TClientDataSet* m_cdsResult;
};
