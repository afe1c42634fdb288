#pragma once

// The edit dialog of the stock-adjust bills (库存初始化单, 库存盘盈单, 库存盘亏单) on the bill
// dialog base: the head office picks the shop (F7, which clears the depot), the depot (F8);
// opening stock and gains take products with a price and additional codes, a loss takes the
// depot's stock through the picker or the code box, without a price, and shows its cost tabs.
// Only head-office users approve, un-approve and annotate. The stock-take analysis page opens a
// new loss or gain here and writes its head and lines through DsStockAdjust and DsStockAdjustDtl.

#include "erp/workspace/FormBillEditBase.h"

class QPushButton;
class TDmStockAdjust;

class TFormStockAdjustEdit : public TFormBillEditBase {
    Q_OBJECT
public:
    explicit TFormStockAdjustEdit(QWidget* Parent = nullptr);

    TDmStockAdjust* DmStockAdjust() const { return m_dmStockAdjust; }
    TDataSource* DsStockAdjust() const { return DataSource(); }
    TDataSource* DsStockAdjustDtl() const { return DsLines(); }
    TSumDBGrid* SumDBGrid1() const { return LineGrid(); }

    void ButtonSelectNodeClick();
    void ButtonSelectDepotClick();

protected:
    void ShapeDialog() override;
    void CheckHeadChoices() override;
    void AddLines() override;
    void PrepareCodes(const QStringList& Codes) override;
    void LookupCode(const QString& Code) override;
    QString ExportShortName(int Tab) const override;
    void FillSample(const QString& FileName) override;

private:
    QString BillType() const;
    void InputStockProduct(const QString& ProductId);

    TDmStockAdjust* m_dmStockAdjust;
    QPushButton* m_buttonSelectNode;
    QPushButton* m_buttonSelectDepot;
    TDBEdit* m_dbEditNodeName;
};
