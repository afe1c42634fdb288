#pragma once

#include <QObject>
#include <QPointer>

class QAbstractItemModel;
class QListView;

// A check list of names in columns (the shop picker's three, the report designer's four or two):
// the items run left to right and wrap; each column takes an equal share of the list's width, or
// the width of the widest item (its box and its whole name) where that is wider, so a long name
// costs a column rather than being cut to "…". Each item is as wide as its name.
//
//   new TCheckListColumns(list, 3); // once the list has its model
//
// The widest item is measured once the list shows, and again after its rows change. It lets go of
// the list as soon as the list begins to go (its model's last reset comes from a half-destroyed
// list).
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
    void LetGo();
    // The list while it is whole: null once it has begun to go (a list being destroyed is a
    // list no more, and is asked nothing).
    QListView* List() const;

    QObject* m_list;
    // Kept from the start: nothing of the list is asked once it goes.
    QPointer<QWidget> m_viewport;
    QPointer<QAbstractItemModel> m_model;
    int m_columns;
    int m_itemWidth = -1; // -1: not measured since the rows changed
    int m_itemHeight = 0;
};
