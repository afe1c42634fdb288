#pragma once

#include "platform/ui/FormBase.h"
#include "toolkit/QueryText.h"

#include <QDialog>

class QFrame;
class QMenu;
class QAction;
class QPushButton;
class QTableWidget;
class QToolButton;
class QVBoxLayout;
class TClientDataSet;

// What the filter, sort and group dialogs share: a fixed dialog with a title strip carrying a
// "使用帮助" link, a grid of rows whose first columns are chosen from a pop-up menu of the data
// set's columns, a bottom strip with a clear button at the left and OK and Cancel at the right.
class TFormQueryGrid : public TFormBase {
    Q_OBJECT
public:
    // The fields the dialog offers; set through the data set or directly.
    const TQueryFields& Fields() const { return m_fields; }

    // Text of a cell (column, row as the grid counts them, title row included).
    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString& text);

    // The row the pop-up menu acts on.
    int CurrentRow() const { return m_row; }

    // The menu entries built from the data set: "label" or "label/item" (submenus), in order.
    QStringList MenuEntries() const;
    // Runs the menu entry as a click on it would ("label" or "label/item"); false when the menu
    // has no such entry or it is disabled.
    bool ChooseMenuEntry(int row, const QString& entry);

protected:
    QTableWidget* StringGrid1() const { return m_stringGrid1; }
    QMenu* PopupMenu1() const { return m_popupMenu1; }
    QAction* MenuItemDeleteRow() const { return m_menuItemDeleteRow; }
    TFormQueryGrid(QWidget* parent, const QString& caption, const QStringList& titles, int rows);

    // Adds the bottom strip: the clear button at the left, OK and Cancel at the right.
    void AddButtons(QPushButton* clear, QPushButton* ok, QPushButton* cancel);
    QVBoxLayout* Body() const { return m_body; }
    int FirstRow() const { return m_firstRow; }
    int RowCount() const { return m_rows; }

    void SetFieldsInternal(TQueryFields fields);
    // Rebuilds the menu after "删除行" and a separator from the fields.
    virtual void BuildMenu() = 0;
    // Pops the menu up under the cell, 20 pixels right of its left edge, for that row.
    void PopupAt(int col, int row);
    // Ends a cell edit in progress so its text is read.
    void CommitEdit();
    void ClearRows();
    void ShowHelp();

    TQueryFields m_fields;
    int m_row = -1;
    // A child of the grid's viewport that is no cell editor (the filter dialog's date picker).
    QWidget* m_keepOpen = nullptr;

private:
    QFrame* m_panelTitle = nullptr;
    QToolButton* m_speedButtonShowHelp = nullptr;
    QTableWidget* m_stringGrid1 = nullptr;
    QMenu* m_popupMenu1 = nullptr;
    QAction* m_menuItemDeleteRow = nullptr;
    QVBoxLayout* m_body = nullptr;
    int m_rows = 0;
    int m_firstRow = 0;
};
