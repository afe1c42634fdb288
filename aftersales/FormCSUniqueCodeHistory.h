#pragma once

// "维修历史": every work order of a device, following its code through the manufacturer's swaps
// both ways (an old code leads to the order that gave the device a new code, a new code back to
// the order it replaced), so a swapped device keeps its repair history. Each code is asked once
// and each order listed once, oldest first; 打开 opens the order.

#include "erp/reports/FormCodeHistory.h"

class TFormCSUniqueCodeHistory : public TFormCodeHistory {
    Q_OBJECT
public:
    explicit TFormCSUniqueCodeHistory(QWidget* Parent, TDmGlobal* Global = nullptr);

    void Open(const QString& UniqueCode) override;
    TClientDataSet* CdsCS() const { return Rows(); }
    // The codes asked, in the order they were asked.
    const QStringList& AskedCodes() const { return m_asked; }

    void ToolButtonExportClick() override;

protected:
    // The work order in its dialog.
    bool OpenRow() override;

private:
    QStringList m_asked;
};
