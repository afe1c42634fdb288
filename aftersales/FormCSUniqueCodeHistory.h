#pragma once

// "维修历史": every work order of a device, following its code through the manufacturer's swaps
// both ways (an old code leads to the order that gave the device a new code, a new code back to
// the order it replaced), so a swapped device keeps its repair history. Each code is asked once
// and each order listed once, oldest first; 打开 opens the order.

#include "platform/ui/FormBase.h"

class QToolButton;
class TClientDataSet;
class TDataSource;
class TDmGlobal;
class TSumDBGrid;

class TFormCSUniqueCodeHistory : public TFormBase {
    Q_OBJECT
public:
    explicit TFormCSUniqueCodeHistory(QWidget* Parent, TDmGlobal* Global = nullptr);

    void Open(const QString& UniqueCode);
    TClientDataSet* CdsCS() const { return m_cdsCS; }
    // The codes asked, in the order they were asked.
    const QStringList& AskedCodes() const { return m_asked; }

    void ToolButtonOpenClick();
    void ToolButtonExportClick();

private:
    TDmGlobal& Global() const;
    void InnerSetButtonState();

    TDmGlobal* m_global;
    QString m_uniqueCode;
    QStringList m_asked;
    TClientDataSet* m_cdsCS;
    TDataSource* m_dsCS;
    TSumDBGrid* m_grid;
    QToolButton* m_open;
    QToolButton* m_export;
};
