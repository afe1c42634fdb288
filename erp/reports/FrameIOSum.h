#pragma once

// The in/out/stock report's tab "汇总": one row per shop, depot and product with the opening
// stock, the movements by kind of bill, the closing stock (opening plus every movement; goods in
// transit apart) and the goods in transit, quantities and cost amounts. Kinds that did not occur
// hide their columns; rows with goods in transit are drawn blue.

#include "erp/reports/FrameReportPage.h"

class TDmIO;

class TFrameIOSum : public TFrameReportPage {
    Q_OBJECT
public:
    explicit TFrameIOSum(QWidget* Owner);
    void SetDmIO(TDmIO* Module);
    // The sums of the opening rows and movement lines into a list of the page's fields, made anew.
    static void SumMovements(TDmIO* Module, TClientDataSet* Result);

protected:
    void InnerBuildResult() override;
    QColor RowColor() const override;

private:
    void InnerHideEmptyColumns();
    TDmIO* m_dmIO = nullptr;
};
