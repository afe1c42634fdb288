#pragma once

// 安全库存 of one product in every depot at once: one line per depot (the two depots of
// defective goods left out), the lines a depot lacks added unsaved with 警戒线 1, so saving
// stores a line for every depot. 删除 removes the lines of every depot.

#include "erp/workspace/FormKeyedEdit.h"

class TDmStockAlert;
class TSumDBGrid;

class TFormStockAlertEdit : public TFormKeyedEdit {
    Q_OBJECT
public:
    explicit TFormStockAlertEdit(QWidget* Parent);
    TDmStockAlert* Dm() const { return m_dm; }

protected:
    TDataModule* LoadKey(const QString& Id) override;
    void DeleteRows() override;
    void FocusFirst() override;

private:
    TDmStockAlert* m_dm;
    TSumDBGrid* m_grid;
};
