#pragma once

// The after-sales dashboard, the start page of the after-sales home: five panels about the
// user's own shop, each filled by one query of the work orders when the page opens (nothing
// refreshes them later): the labour and parts income of today and yesterday, this month's top
// repair engineers, this month's share of warranty orders, the progress of the unfinished orders
// and the unfinished orders accepted three or more days ago. A panel whose query fails shows its
// own error; the others still fill.

#include <QWidget>

class QChart;
class QLabel;
class QTableWidget;

class TFrameCSBriefReport : public QWidget {
    Q_OBJECT
public:
    explicit TFrameCSBriefReport(QWidget* Owner);

    void Open();

    QTableWidget* StringGridRecentSale() const { return m_stringGridRecentSale; }
    QTableWidget* StringGridStockAge() const { return m_stringGridStockAge; }
    QChart* ChartShopProductName() const { return m_chartShopProductName; }
    QChart* ChartProductBrand() const { return m_chartProductBrand; }
    QChart* ChartFixEngineer() const { return m_chartFixEngineer; }
    // The error a panel showed (empty when it filled), by panel: 0 income, 1 engineers,
    // 2 warranty share, 3 progress, 4 overdue orders.
    QString PanelError(int Panel) const;

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void ShowRecentIncome();
    void ShowFixEngineer();
    void ShowGuarantee();
    void ShowProgress();
    void ShowOverdueBills();

    QTableWidget* m_stringGridRecentSale;
    QTableWidget* m_stringGridStockAge;
    QWidget* m_panelRightTop;
    QChart* m_chartShopProductName;
    QChart* m_chartProductBrand;
    QChart* m_chartFixEngineer;
    QLabel* m_errors[5];
};
