#pragma once

// The sales report's tab "零售客流量": the retail bills (customers served at the till, returns
// included) counted once per bill, per bill date and per minute of the day over the period, as
// two line charts.

#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

class QChart;
class QChartView;
class QFrame;
class TDmSales;

class TFrameSalesCustomFlow : public QWidget {
    Q_OBJECT
public:
    explicit TFrameSalesCustomFlow(QWidget* Owner);
    // Counts the module's retail bills and draws both charts.
    void SetDmSales(TDmSales* Module);

    // The points drawn: label and count, in the charts' order.
    using TPoints = std::vector<std::pair<QString, int>>;
    const TPoints& BillDatePoints() const { return m_billDatePoints; }
    const TPoints& AppendTimePoints() const { return m_appendTimePoints; }

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void InnerBuildBillDateChart();
    void InnerBuildAppendTimeChart();

    TDmSales* m_dmSales = nullptr;
    QFrame* m_panelTop;
    QFrame* m_panelBottom;
    QChart* m_chartBillDate;
    QChart* m_chartAppendTime;
    TPoints m_billDatePoints;
    TPoints m_appendTimePoints;
};
