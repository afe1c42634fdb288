#pragma once

// "选择支付方式": the company's enabled pay types; the bills that take payment at the counter
// hide the types they already use and pick one.

#include "toolkit/FormSelectBase.h"

class TFormSelectPayType : public TFormSelectBase {
    Q_OBJECT
public:
    explicit TFormSelectPayType(QWidget* Parent);

    void HideItem(const QString& PayType);

protected:
    QString SearchCondition(const QString& Literal) const override;
    bool RowDisabled() const override;
    void Help() override;

private:
    TClientDataSet* m_cdsResult;
};
