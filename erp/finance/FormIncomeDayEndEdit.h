#pragma once

// The daily takings dialog (营业款日结单): the lines are never typed, "刷新明细 F5" fills them from the
// server's pay records of the bill's shop and day (a new bill starts filled with today's takings
// of the user's shop; after a change of the bill date the refresh reads the new day). Only the
// remarks are edited. The own shop saves, deletes and approves; the head office also
// un-approves and annotates.

#include "erp/workspace/FormBillEditBase.h"

class TDmIncomeDayEnd;

class TFormIncomeDayEndEdit : public TFormBillEditBase {
    Q_OBJECT
public:
    explicit TFormIncomeDayEndEdit(QWidget* Parent = nullptr);

    TDmIncomeDayEnd* DmIncomeDayEnd() const { return m_dmIncomeDayEnd; }

protected:
    void ShapeDialog() override;
    void AddLines() override;
    QString ExportShortName(int Tab) const override;

private:
    TDmIncomeDayEnd* m_dmIncomeDayEnd;
};
