#pragma once

// The edit dialog of the retail order (零售订单) on the bill dialog base as orders have it: the
// member (F7) and his card (会员信息 F8), the shop (F9, head office only), how the order is handed
// over (交付方式) and whether it was paid online (shown only), lines of products at their retail
// price, and the tab "发货记录" with what the till's sales delivered.

#include "erp/workspace/FormBillEditBase.h"

class TDmO2OIndent;

class TFormO2OIndentEdit : public TFormBillEditBase {
    Q_OBJECT
public:
    explicit TFormO2OIndentEdit(QWidget* Parent = nullptr);

    TDmO2OIndent* DmO2OIndent() const { return m_dmO2OIndent; }
    TClientDataSet* CdsOutStockDtl() const { return DeliveryRecords(); }

    void ButtonSelectMemberClick();
    void MemberSelected(TClientDataSet* Member);
    void ButtonMemberBizListClick();
    void ButtonSelectNodeClick();

protected:
    void ShapeDialog() override;
    void CheckHeadChoices() override;
    void CheckImportChoices() override;
    void AddLines() override;
    QString ExportShortName(int Tab) const override;

private:
    TDmO2OIndent* m_dmO2OIndent;
    QPushButton* m_buttonSelectNode;
};
