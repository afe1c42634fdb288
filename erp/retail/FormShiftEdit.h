#pragma once

// The edit dialog of the depot transfer bills (内部转仓单) on the bill dialog base: the shop's
// giving depot (F7) and receiving depot (F8), lines from the giving depot's stock through the
// picker or the code box, without prices; the cost tabs read what the bill issued. The shop's own
// users edit and approve it; the head office may also withdraw and annotate it.

#include "erp/workspace/FormBillEditBase.h"

class QPushButton;
class TDmShift;

class TFormShiftEdit : public TFormBillEditBase {
    Q_OBJECT
public:
    explicit TFormShiftEdit(QWidget* Parent = nullptr);

    TDmShift* DmShift() const { return m_dmShift; }

    void ButtonSelectFromDepotClick();
    void ButtonSelectToDepotClick();

protected:
    void ShapeDialog() override;
    void CheckHeadChoices() override;
    void AddLines() override;
    void PrepareCodes(const QStringList& Codes) override;
    void LookupCode(const QString& Code) override;
    QString ExportShortName(int Tab) const override;

private:
    void SelectDepot(const QString& IdField, const QString& NameField);

    TDmShift* m_dmShift;
};
