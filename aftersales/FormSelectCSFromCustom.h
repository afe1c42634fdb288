#pragma once

// "选择故障机": the work orders matching a condition (the manufacturer bills pass their shop,
// progress and factory), each pick handed to the bill and removed from the list.

#include "toolkit/FormSelectBase.h"

class TDmBill;

class TFormSelectCSFromCustom : public TFormSelectBase {
    Q_OBJECT
public:
    explicit TFormSelectCSFromCustom(QWidget* Parent);

    void Open(const QString& Filter);

protected:
    QString SearchCondition(const QString& Literal) const override;
    bool RowDisabled() const override { return false; }
    void Help() override;

private:
    TDmBill* m_dmBill;
    TClientDataSet* m_cdsResult;
};
