#pragma once

// The industry comparison "大数据": the company's retail figures of products with unique codes
// beside the whole industry's (every other company of the platform) for the last six full
// months, on three tabs (价格区间, 毛利率, 销售周期), each made and loaded on its first visit.

#include <QPointer>
#include <QWidget>

class QLabel;
class QTabWidget;
class TFrameCloudPriceRange;
class TFrameCloudProfitRate;
class TFrameCloudSaleAge;

class TFrameCloudManager : public QWidget {
    Q_OBJECT
public:
    explicit TFrameCloudManager(QWidget* Owner);

    // The first tab, made when needed.
    void Open();
    // Makes the current tab's page when it has none.
    void PageControl1Change();
    void SpeedButtonShowHelpClick();

    QTabWidget* PageControl() const { return m_pageControl1; }
    TFrameCloudPriceRange* FrameCloudPriceRange() const;
    TFrameCloudProfitRate* FrameCloudProfitRate() const;
    TFrameCloudSaleAge* FrameCloudSaleAge() const;

private:
    QLabel* m_labelDiscribe;
    QTabWidget* m_pageControl1;
    QPointer<TFrameCloudPriceRange> m_frameCloudPriceRange;
    QPointer<TFrameCloudProfitRate> m_frameCloudProfitRate;
    QPointer<TFrameCloudSaleAge> m_frameCloudSaleAge;
};
