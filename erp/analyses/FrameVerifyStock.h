#pragma once

// The stock-take page "盘库分析": the user picks a shop (the head office only) and a depot,
// downloads a count sheet of the depot's stock, imports the counted sheet and sees every stock
// line with its difference and state; from the differences it prepares a loss or a gain bill in
// the stock-adjust dialog, where the user reviews and saves it. The page itself stores nothing.

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class TClientDataSet;
class TDmGlobal;
class TDmVerifyStock;
class TFormImportData;
class TFrameVerifyStockDetail;

class TFrameVerifyStock : public QWidget {
    Q_OBJECT
public:
    explicit TFrameVerifyStock(QWidget* Owner);

    TDmVerifyStock* DmVerifyStock() const { return m_dmVerifyStock; }
    const QString& NodeId() const { return m_nodeId; }
    const QString& DepotId() const { return m_depotId; }
    QTabWidget* PageControl() const { return m_pageControl1; }
    TFrameVerifyStockDetail* Detail() const { return m_detail; }

    void ButtonSelectNodeClick();
    void ButtonSelectDepotClick();
    void ButtonDownloadSampleClick();
    void SpeedButtonImportClick();
    void ToolButtonCreateDecBillClick();
    void ToolButtonCreateIncBillClick();
    void SpeedButtonShowHelpClick();
    void NodeSelected(TClientDataSet* DataSet);
    void DepotSelected(TClientDataSet* DataSet);
    // The count sheet written into the downloaded workbook FileName.
    void CreateCountSheet(const QString& FileName);
    // The imported rows (CdsImport) compared and shown.
    void CompareCount();
    void InnerSetButtonState();

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    TDmGlobal& Global() const;
    void RequireDepot() const;
    void CreateBill(const QString& BillType, const QString& State, bool Loss);

    TDmVerifyStock* m_dmVerifyStock;
    QString m_nodeId;
    QString m_depotId;
    QLabel* m_labelDiscribe;
    QLineEdit* m_editNodeName;
    QLineEdit* m_editDepotName;
    QPushButton* m_buttonSelectNode;
    QTabWidget* m_pageControl1;
    QToolButton* m_toolButtonCreateDecBill;
    QToolButton* m_toolButtonCreateIncBill;
    TFrameVerifyStockDetail* m_detail;
};
