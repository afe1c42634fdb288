#pragma once

// "唯一码明细": every bill that moved a code in or out (its stock in-records, out-records and
// channel out-records, a bill that is both listed once), oldest first; 打开 opens the bill at the
// code's line, when the user's own bill lists show it.

#include "platform/ui/FormBase.h"

class QLabel;
class QToolButton;
class TClientDataSet;
class TDataSource;
class TDmGlobal;
class TSumDBGrid;

class TFormUniqueCodeHistory : public TFormBase {
    Q_OBJECT
public:
    explicit TFormUniqueCodeHistory(QWidget* Parent, TDmGlobal* Global = nullptr);

    // Loads the code's history.
    void Open(const QString& UniqueCode);
    const QString& UniqueCode() const { return m_uniqueCode; }
    TClientDataSet* CdsUniqueCode() const { return m_cds; }

    void ToolButtonOpenClick();
    void ToolButtonExportClick();

private:
    TDmGlobal& Global() const;
    void InnerSetButtonState();

    TDmGlobal* m_global;
    QString m_uniqueCode;
    TClientDataSet* m_cds;
    TDataSource* m_ds;
    QLabel* m_panelTitle;
    TSumDBGrid* m_grid;
    QToolButton* m_open;
    QToolButton* m_export;
};
