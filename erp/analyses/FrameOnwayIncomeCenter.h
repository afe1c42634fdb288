#pragma once

// The takings in transit "在途营业款": the open takings as they stand now, fetched once when the
// page opens (the home page makes it anew at every opening), summed per shop and per takings
// date by pay type, line by line, and in the user's statistics. No range, shops or conditions.

#include "erp/reports/FrameReportCentre.h"

class TDmOnwayIncome;

class TFrameOnwayIncomeCenter : public TFrameReportCentre {
    Q_OBJECT
public:
    explicit TFrameOnwayIncomeCenter(QWidget* Owner);
    TDmOnwayIncome* DmOnwayIncome() const;
    // Fetches the open takings and shows the first tab.
    void Open();
};
