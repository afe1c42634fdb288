#pragma once

// What the histories of one code share ("唯一码明细"; the after-sales "维修历史"): the code's bills
// in a read-only list, oldest first after each Open, 打开 and 导出 enabled only with rows, a double
// click that opens, and the history loaded again when the opened bill changed data. A history
// declares its rows (SetRows), lays out the tool bar and the grid (ToolBar, MakeGrid) with what
// it shows besides, and fills the rows in Open between RestartRows and ShowRows.

#include "platform/ui/FormBase.h"

#include <QString>

using namespace Qt::StringLiterals;

class QToolBar;
class QToolButton;
class TClientDataSet;
class TDataSource;
class TDmGlobal;
class TSumDBGrid;

class TFormCodeHistory : public TFormBase {
    Q_OBJECT
public:
    // Loads the code's history.
    virtual void Open(const QString& UniqueCode) = 0;
    const QString& UniqueCode() const { return m_uniqueCode; }

    // The current row's bill (OpenRow); the history again when it changed data.
    void ToolButtonOpenClick();
    virtual void ToolButtonExportClick() = 0;

protected:
    TFormCodeHistory(QWidget* Parent, TDmGlobal* Global);
    TDmGlobal& Global() const;
    // The list's rows, shown through a data source named SourceName.
    void SetRows(TClientDataSet* Rows, const QString& SourceName);
    TClientDataSet* Rows() const { return m_rows; }
    // The tool bar ("ToolBar1") with 打开 and 导出.
    QToolBar* ToolBar() const { return m_toolBar; }
    // The read-only grid over the rows, named Name.
    TSumDBGrid* MakeGrid(const QString& Name);
    TSumDBGrid* Grid() const { return m_grid; }
    // Open's frame: the code kept and the rows emptied; then the rows in Order (by date unless
    // the history knows more: the records of one day in the order they were made), the first one
    // current, the buttons' state and the columns' widths.
    void RestartRows(const QString& UniqueCode);
    void ShowRows(const QString& Order = u"BillDate"_s);
    // The current row's bill in its dialog; answers whether it changed data.
    virtual bool OpenRow() = 0;

private:
    bool HasRows() const;
    void InnerSetButtonState();

    TDmGlobal* m_global;
    QString m_uniqueCode;
    TClientDataSet* m_rows = nullptr;
    TDataSource* m_source = nullptr;
    QToolBar* m_toolBar;
    QToolButton* m_open;
    QToolButton* m_export;
    TSumDBGrid* m_grid = nullptr;
};
