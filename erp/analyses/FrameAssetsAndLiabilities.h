#pragma once

// The page "资产及负债": on "开始分析" the company's nine asset and liability amounts with the totals
// of assets, liabilities and owner's equity; the row chosen is broken down beside them.

#include <QWidget>

class QLabel;
class QLineEdit;
class QTabWidget;
class TDataSource;
class TDmAssetsAndLiabilities;
class TSumDBGrid;

class TFrameAssetsAndLiabilities : public QWidget {
    Q_OBJECT
public:
    explicit TFrameAssetsAndLiabilities(QWidget* Owner);

    TDmAssetsAndLiabilities* DmAssetsAndLiabilities() const { return m_dm; }
    QTabWidget* PageControl() const { return m_pageControl1; }

    void ButtonOkClick();
    void Open();
    void ToolButtonExportClick();
    void SpeedButtonShowHelpClick();
    // The breakdown of the master's current row.
    void MasterAfterScroll();

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    TDmAssetsAndLiabilities* m_dm;
    TDataSource* m_dsMaster;
    TDataSource* m_dsDetail;
    QLabel* m_labelDiscribe;
    QLabel* m_labelDetail;
    QLineEdit* m_editAssets;
    QLineEdit* m_editLiabilities;
    QLineEdit* m_editEquity;
    TSumDBGrid* m_gridMaster;
    TSumDBGrid* m_gridDetail;
    QTabWidget* m_pageControl1;
    bool m_following = false;
};
