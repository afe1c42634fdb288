#pragma once

#include <QObject>

class QListView;

// A check list of names in columns (the shop picker's three, the report designer's four or two):
// the items run left to right and wrap; each column takes an equal share of the list's width, or
// the width of the widest item (its box and its whole name) where that is wider, so a long name
// costs a column rather than being cut to "…". Each item is as wide as its name.
//
//   new TCheckListColumns(list, 3); // once the list has its model
//
// The widest item is measured once the list shows, and again after its rows change.
class TCheckListColumns : public QObject {
    Q_OBJECT
public:
    TCheckListColumns(QListView* List, int Columns);

    void SetColumns(int Columns);
    // The room one column needs: the widest item; 0 without items.
    int ItemWidth();
    // The width a list keeps free of items for its vertical scroll bar, shown or not.
    static int ScrollBarRoom(const QListView* List);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void RowsChanged();
    void Fit();

    QListView* m_list;
    int m_columns;
    int m_itemWidth = -1; // -1: not measured since the rows changed
    int m_itemHeight = 0;
};
