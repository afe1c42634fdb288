#pragma once

// The month bar of the monthly attendance pages: "<" (SpeedButtonPrior), the read-only centred
// month "2017年3月" (EditYM) and ">" (SpeedButtonNext). A step moves across years (January back
// to December of the year before, December on to January of the next) and then runs Stepped;
// when Stepped fails the month stays stepped but the text keeps the month last shown.

#include <QWidget>

#include <functional>

class QLineEdit;
class QToolButton;

class TMonthBar : public QWidget {
    Q_OBJECT
public:
    explicit TMonthBar(QWidget* Parent);

    int Y() const { return m_y; }
    int M() const { return m_m; }
    void SetMonth(int Y, int M) {
        m_y = Y;
        m_m = M;
    }
    // The month's text in the edit ("2017年3月", no leading zeros).
    void ShowMonth();
    static QString MonthText(int Y, int M);
    // Moves the month by Months (±1) and runs Stepped.
    void Step(int Months);
    QLineEdit* EditYM() const { return m_editYM; }

    std::function<void()> Stepped;

private:
    int m_y = 2000, m_m = 1;
    QLineEdit* m_editYM;
};
