#pragma once

// "选择结算单据": one partner's open lines of a balance type, oldest source bill first, picked one
// by one or matched against a total ("按总金额自动匹配"): whole lines while the total covers
// them, the last with what is left. MaxDecTotal is the most a pick of the row settles.

#include "platform/base/Currency.h"
#include "toolkit/FormSelectBase.h"

class QPushButton;

class TFormSelectBalance : public TFormSelectBase {
    Q_OBJECT
public:
    explicit TFormSelectBalance(QWidget* Parent);

    // The partner's open lines (its id with braces); a failing query raises before anything shows.
    void Open(const QString& BalanceType, const QString& PartnerId);
    // Removes the line the bill settles already.
    void HideItem(const QString& IncBillType, const QString& IncSerialNo, const QString& ProductId);
    // "按总金额自动匹配": asks the total, hands the rows it reaches to OnSelect, closes.
    void BitBtnAutoSelectClick();
    // The matching itself, over the rows as the list shows them (tests and the button).
    int AutoSelect(Currency Total);

protected:
    QString SearchCondition(const QString& Literal) const override;
    bool RowDisabled() const override { return false; }
    void Help() override;

private:
    TClientDataSet* m_cdsResult;
};
