#pragma once

// "唯一码明细": every bill that moved a code in or out (its stock in-records, out-records and
// channel out-records, a bill that is both listed once), oldest first; 打开 opens the bill at the
// code's line, when the user's own bill lists show it.

#include "erp/reports/FormCodeHistory.h"

class QLabel;

class TFormUniqueCodeHistory : public TFormCodeHistory {
    Q_OBJECT
public:
    explicit TFormUniqueCodeHistory(QWidget* Parent, TDmGlobal* Global = nullptr);

    // Loads the code's history.
    void Open(const QString& UniqueCode) override;
    TClientDataSet* CdsUniqueCode() const { return Rows(); }

    // Asks 导出 on 唯一码查询 first, as every export.
    void ToolButtonExportClick() override;

protected:
    // Only a bill the user's own bill lists show ("不能查看其它门店的单据").
    bool OpenRow() override;

private:
    QLabel* m_panelTitle;
};
