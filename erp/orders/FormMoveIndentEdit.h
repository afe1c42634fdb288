#pragma once

// The edit dialog of the transfer order (调拨订单) on the bill dialog base as orders have it: the
// sending (F7) and receiving (F8) shops chosen by where the user works, quantities only (no
// prices, no codes), "可用库存" of the sending shop, and the tab "发货记录" with what the
// executing transfers sent.

#include "erp/workspace/FormBillEditBase.h"

class TDmMoveIndent;

class TFormMoveIndentEdit : public TFormBillEditBase {
    Q_OBJECT
public:
    explicit TFormMoveIndentEdit(QWidget* Parent = nullptr);

    TDmMoveIndent* DmMoveIndent() const { return m_dmMoveIndent; }
    TClientDataSet* CdsInOutDtl() const { return DeliveryRecords(); }

    void ButtonSelectFromNodeClick();
    void ButtonSelectToNodeClick();
    void ToolButtonAvailableQuantityClick();

protected:
    // "发货记录" (what the transfers executing the order sent) masks the assessment figures.
    void DeliveryRecordsRead(TClientDataSet* Records) override;
    void ShapeDialog() override;
    void CheckHeadChoices() override;
    QString HandlerNode() const override;
    void AddLines() override;
    QString ExportShortName(int Tab) const override;

private:
    void SelectNode(const QString& IdField, const QString& NameField);

    TDmMoveIndent* m_dmMoveIndent;
    QPushButton* m_buttonSelectFromNode;
    QPushButton* m_buttonSelectToNode;
    TDBEdit* m_fromNodeName;
    TDBEdit* m_toNodeName;
};
