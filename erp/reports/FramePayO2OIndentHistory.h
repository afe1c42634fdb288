#pragma once

// "对公微信支付": the WeChat payments the tills collected into the company's account and that were
// paid, for one month of their creation, this month or the one before; grouped by operator,
// newest first.

#include "erp/reports/FrameReportCentre.h"

class QComboBox;
class TDmReport;

class TFramePayO2OIndentHistory : public TFrameReportCentre {
    Q_OBJECT
public:
    explicit TFramePayO2OIndentHistory(QWidget* Owner);
    // Offers this month and the one before by the server's date and loads this month.
    void Open();
    // Loads the month chosen.
    void ComboBoxMonthChange();
    QComboBox* ComboBoxMonth() const { return m_comboBoxMonth; }
    // The month items of a day: its month and the one before ("2027年1月", "2026年12月").
    static QStringList MonthItems(const QDate& Today);

private:
    QComboBox* m_comboBoxMonth;
};
