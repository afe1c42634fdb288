#pragma once

// The purchase-price rise report "采购价异动报表": for every product and supplier bought from
// since the condition's start date, the price paid on the newest purchase date against the one
// paid on the date before it; only the pairs whose price went up are listed.

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QTabWidget;
class TClientDataSet;
class TDmGlobal;
class TFrameReportPage;

class TFrameSuspectPurchase : public QWidget {
    Q_OBJECT
public:
    explicit TFrameSuspectPurchase(QWidget* Owner);

    // The condition of the last analysis (kept between analyses).
    const QString& UserFilter() const { return m_userFilter; }
    QTabWidget* PageControl1() const { return m_pageControl1; }
    // The tab's page with the rising pairs (CdsResult), its tree, grid and commands.
    TFrameReportPage* Page() const { return m_page; }

    // The handlers, public so that the home page and tests drive them as clicks do.
    void ButtonOkClick();
    void SpeedButtonShowHelpClick();
    // Checks the start date and compares the purchases from it on.
    void InnerQuery(const QString& Filter);

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    TDmGlobal& Global() const;

    QString m_userFilter;
    TClientDataSet* m_cdsFilter;
    QLabel* m_labelDiscribe;
    QPushButton* m_buttonOk;
    QTabWidget* m_pageControl1;
    TFrameReportPage* m_page;
};
