#pragma once

#include "platform/ui/FormBase.h"

#include <QDialog>
#include <QString>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTableWidget;
class QToolButton;
class TClientDataSet;
class TDmGlobal;

// "导入数据": reads a workbook into an editable string grid (row 0 titles, column 0 row
// numbers), lets the user drop rows and columns and rename titles to display labels, and on
// "开始导入" writes every row into Dataset, editing the record with the same key values or
// appending one. A row that cannot be stored undoes every row of this import and nothing else.
class TFormImportData : public TFormBase {
    Q_OBJECT
public:
    explicit TFormImportData(QWidget* Parent = nullptr);
    ~TFormImportData() override;

    TClientDataSet* Dataset = nullptr;
    // Key field names separated by ";" or ",".
    QString KeyField;
    std::function<void(TFormImportData* Sender)> BeforeOkClick;
    std::function<void(TFormImportData* Sender)> AfterOkClick;
    // Where "使用帮助" opens the help document; the global login object when null.
    TDmGlobal* Global = nullptr;

    // The dialog whose import is running (for callbacks that only get a plain notification),
    // or null.
    static TFormImportData* Current();

    // The first data column whose title equals TitleCaption ignoring case; -1 when none.
    int FindCol(const QString& TitleCaption) const;
    // The text of a cell: row 0 holds the titles, column 0 the row numbers, data from (1, 1).
    QString Cells(int Col, int Row) const;
    // Rows of the grid, the title row included.
    int RowCount() const;
    void FocusCell(int Col, int Row);
    void FocusRow(int Row);
    void FocusCol(int Col);

    void Button1Click();
    // Reads FileName into the grid (the part of "选择文件" after the file was chosen).
    void LoadFile(const QString& FileName);
    void StringGridFixedCellClick(int ACol, int ARow);
    void MenuDeleteColClick();
    void MenuDeleteRowClick();
    // "把列标题更改为" -> Label.
    void MenuChangeTitleClick(const QString& Label);
    void ButtonOkClick();
    void ButtonCancelClick();
    void SpeedButtonShowHelpClick();

    // The column or row the last click on a title or number cell chose.
    int SelectedCol() const { return m_selCol; }
    int SelectedRow() const { return m_selRow; }

private:
    QWidget* m_panelSelectFile = nullptr;
    QPushButton* m_button1 = nullptr;
    QWidget* m_panelData = nullptr;
    QLabel* m_labelHint = nullptr;
    QTableWidget* m_stringGrid = nullptr;
    QPushButton* m_buttonOk = nullptr;
    QPushButton* m_buttonCancel = nullptr;
    QToolButton* m_speedButtonShowHelp = nullptr;
    QMenu* m_popupMenuCol = nullptr;
    QAction* m_menuDeleteCol = nullptr;
    QMenu* m_menuChangeTitle = nullptr;
    QMenu* m_popupMenuRow = nullptr;
    QAction* m_menuDeleteRow = nullptr;
    void FillTitleMenu();
    int TopRowFor(int Row) const;
    int LeftColFor(int Col) const;
    void ScrollTo(int Row, int Col);

    int m_selCol = -1;
    int m_selRow = -1;
};
