#pragma once

// The detail page of the turnover and age trends: every computed column per item and month,
// grouped by month in the tree, the last column in bold; no sums (turnovers and ages do not add
// up). A trend declares its columns and fills them from its module.

#include "erp/reports/FrameReportPage.h"

#include <vector>

class TDmTrend;

class TFrameTrendDetail : public TFrameReportPage {
    Q_OBJECT
public:
    // Caption: the trend's (the 导出 right and the export file).
    TFrameTrendDetail(QWidget* Owner, const QString& Caption, const std::vector<TFieldSpec>& Fields);

    const QString& DisplayLabel() const { return m_displayLabel; }
    void SetDisplayLabel(const QString& DisplayLabel) { m_displayLabel = DisplayLabel; }
    void Open(TDmTrend* Module);

protected:
    TDmTrend* DmTrend() const { return m_dmTrend; }
    // By default every field the page shares with the module's rows, copied as it is.
    void InnerBuildResult() override;
    void StyleCell(TGridCanvas& Canvas, const TColumn* Column) const override;

private:
    TDmTrend* m_dmTrend = nullptr;
    QString m_displayLabel;
};
