#pragma once

// A page of a balance-history report (receivables and payables, bank accounts, members' bonus):
// the summary (start, increase, decrease, end per key) or detail rows (an opening row per key,
// the period's rows, a running balance in the page's index order) of a TDmHistoryReport, by the
// shape of HistoryShape.h. Detail pages keep their rows in the order the balance ran in (no
// sorting by a title click), draw the opening rows in orange and open nothing from them.

#include "erp/reports/FrameReportPage.h"
#include "erp/reports/HistoryShape.h"

class TDmHistoryReport;

class TFrameHistoryPage : public TFrameReportPage {
    Q_OBJECT
public:
    enum TKind { Summary, Detail };
    TFrameHistoryPage(QWidget* Owner, TReportPageSpec Spec, THistoryShape Shape, TKind Kind,
                      QString IndexFields = {});
    // Builds the page from the module's rows.
    void SetHistory(TDmHistoryReport* Module);
    TDmHistoryReport* History() const { return m_history; }
    const THistoryShape& Shape() const { return m_shape; }

protected:
    void InnerBuildResult() override;
    // The period's rows of a detail page (by default one per movement).
    virtual void AddPeriodRows();
    // A detail page's last step, after the running balance.
    virtual void Finish() {}
    QColor RowColor() const override;
    bool InnerOpen() override;
    // Shows a field (and its column) only for receivables: the customer kind.
    void ShowForReceivable(const QString& BalanceType, const QString& Field);

private:
    THistoryShape m_shape;
    TKind m_kind;
    QString m_indexFields;
    TDmHistoryReport* m_history = nullptr;
};
