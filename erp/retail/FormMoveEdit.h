#pragma once

// The edit dialog of the shop transfer bills (外部调拨单) on the bill dialog base. The sending
// shop fills the lines from one of its depots (F7) for a receiving shop (F8) and approves; the
// receiving shop confirms in "确认调入" with its depot and the day of arrival. What a user may
// press follows from his shop (sending, receiving, the head office, any other) and the state;
// the cost tabs show the sending shop what it issued, everybody else what the receiving shop
// received once the bill is done ("必须审核后才能看到成本").

#include "erp/workspace/FormBillEditBase.h"

class QPushButton;
class TDmMove;

class TFormMoveEdit : public TFormBillEditBase {
    Q_OBJECT
public:
    explicit TFormMoveEdit(QWidget* Parent = nullptr);

    TDmMove* DmMove() const { return m_dmMove; }

    void ButtonSelectFromDepotNameClick();
    void ButtonSelectToNodeNameClick();
    // "…" of the order number: lines of an open transfer order of the receiving shop.
    void ButtonSelectIndentClick();
    void InnerSetButtonState() override;

protected:
    void ShapeDialog() override;
    void CheckHeadChoices() override;
    void AddLines() override;
    void PrepareCodes(const QStringList& Codes) override;
    void LookupCode(const QString& Code) override;
    QString ExportShortName(int Tab) const override;
    void ApproveBill() override;
    void UnApproveBill() override;
    TBillCostRecords CostRecords() override;

private:
    TDmMove* m_dmMove;
};
