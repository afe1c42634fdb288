#pragma once

// The unique-code query "唯一码查询": for each code typed, scanned or pasted (its last few
// characters are enough; a text that ends several codes is resolved through a pick list), where
// it stands now: product, shop, depot, when and from whom it came in, when, how and to whom it
// went out, with its prices. 打开 shows the code's history.

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QToolButton;
class TClientDataSet;
class TDataSource;
class TDmStock;
class TSumDBGrid;

class TFrameUniqueCodeState : public QWidget {
    Q_OBJECT
public:
    explicit TFrameUniqueCodeState(QWidget* Owner);

    TClientDataSet* CdsUniqueCodeSate() const { return m_cds; }
    QPlainTextEdit* MemoUniqueCode() const { return m_memo; }
    QTabWidget* PageControl() const { return m_pageControl1; }
    TSumDBGrid* Grid() const { return m_grid; }

    // Looks every line of the input box up, one row each, in a new list; a second click while a
    // batch runs is ignored.
    void SpeedButtonFastFilterClick();
    void ToolButtonOpenClick();
    void ToolButtonSortClick();
    void ToolButtonExportClick();
    void SpeedButtonShowHelpClick();
    void InnerSetButtonState();

protected:
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void QueryUniqueCode(const QString& Code);
    bool HeldByOtherShops(const QString& Code);
    void AppendMarked(const QString& Code, const QString& State, const QString& Note);

    TDmStock* m_dmStock;
    TClientDataSet* m_cds;
    TDataSource* m_ds;
    QLabel* m_labelDiscribe;
    QPlainTextEdit* m_memo;
    QTabWidget* m_pageControl1;
    TSumDBGrid* m_grid;
    QToolButton* m_open;
    QToolButton* m_sort;
    QToolButton* m_export;
    bool m_querying = false;
};
