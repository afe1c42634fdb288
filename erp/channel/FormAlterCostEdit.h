#pragma once

// The edit dialog of the price adjustments (成本价调整单, 考核价调整单) on the bill dialog base: only
// opened with the right to see the price adjusted; only the head office saves, approves and
// annotates them; lines are stock records of a product picked through "选择库存批次" or of a code
// typed into the box, their new prices typed or copied ("复制新单价", "复制差价").

#include "erp/workspace/FormBillEditBase.h"

class TDmAlterCost;

class TFormAlterCostEdit : public TFormBillEditBase {
    Q_OBJECT
public:
    explicit TFormAlterCostEdit(QWidget* Parent = nullptr);

    TDmAlterCost* DmAlterCost() const { return m_dmAlterCost; }

    // Refused before anything is loaded without "查看" on the price the bill type adjusts.
    void Open(const QString& BillType, const QString& SerialNo);

    void ToolButtonCopyNewPriceClick();
    void ToolButtonCopyDifferenceClick();
    // A line of the picked stock record (a row of "选择库存批次" or of the stock query).
    void StockSelected(TClientDataSet* Row);

protected:
    void ShapeDialog() override;
    void AddLines() override;
    void LookupCode(const QString& Code) override;

private:
    bool IsCost() const;
    void ProductSelected(const QString& ProductId);
    // Copies to every line of the current line's product: the new price, or old price + difference.
    void CopyToProduct(bool Difference);

    TDmAlterCost* m_dmAlterCost;
};
