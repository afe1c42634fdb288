#pragma once

// The edit dialog of the unique-code adjustment bills (唯一码调整单) on the bill dialog base: a
// depot of the user's shop (F7), lines from its stock (F5) or the code box, each with the code
// the item carries now and a new one to type over the placeholder (the old code + "新"). The code
// box looks a code up in the whole company and says where a code of another shop or depot lies.

#include "erp/workspace/FormBillEditBase.h"

class TDmAlterUniqueCode;

class TFormAlterUniqueCodeEdit : public TFormBillEditBase {
    Q_OBJECT
public:
    explicit TFormAlterUniqueCodeEdit(QWidget* Parent = nullptr);

    TDmAlterUniqueCode* DmAlterUniqueCode() const { return m_dmAlterUniqueCode; }

    void ButtonSelectDepotClick();
    // Looks one code up in the company's stock and adds its line; false when nothing was added.
    bool AddStockUniqueCode(const QString& Code);

protected:
    void ShapeDialog() override;
    void CheckHeadChoices() override;
    void AddLines() override;
    void LookupCode(const QString& Code) override;
    QString ExportShortName(int Tab) const override;

private:
    void StockSelected(const QString& ProductId);
    void AppendCode(const QString& ProductId, const QString& Code);

    TDmAlterUniqueCode* m_dmAlterUniqueCode;
};
