#pragma once

// "选择日结单据": the takings in transit of every shop the user reads, a row per daily takings bill
// and pay type with what is not yet booked; each pick is handed to OnSelect and leaves the list,
// the picker staying open for more.

#include "toolkit/FormSelectBase.h"

class TFormSelectOnwayIncome : public TFormSelectBase {
    Q_OBJECT
public:
    explicit TFormSelectOnwayIncome(QWidget* Parent);

    // Fills the list; a failing query raises before anything shows.
    void Open();
    // Removes the row the bill books already.
    void HideItem(const QString& IncSerialNo, const QString& PayType);

protected:
    QString SearchCondition(const QString& Literal) const override;
    bool RowDisabled() const override { return false; }
    void Help() override;

private:
    TClientDataSet* m_cdsResult;
};
