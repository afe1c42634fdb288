#pragma once

// A field left being typed into, as a user leaves it when the program is told to end: the editor
// of a grid's cell, a line or a memo, open with the text typed and not handed over yet.

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "toolkit/SumDBGrid.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace kvo::test {

// Opens the editor of the first cell of Grid's first row that takes input (a row appended to an
// empty grid first) and types Text into it, leaving it open; false when no cell takes input.
inline bool TypeIntoACell(TSumDBGrid* Grid, const QString& Text) {
    QAbstractItemModel* model = Grid->model();
    TDataSource* source = Grid->DataSource();
    if (!model || !source || !source->DataSet() || !Grid->isVisible() || !Grid->isEnabled()) return false;
    if (model->rowCount() == 0) {
        if (!source->DataSet()->CanModify()) return false;
        try {
            source->DataSet()->Append();
        } catch (const std::exception&) {
            return false;
        }
    }
    for (int c = 0; c < model->columnCount(); ++c) {
        const QModelIndex cell = model->index(0, c);
        if (Grid->isColumnHidden(c) || !(model->flags(cell) & Qt::ItemIsEditable)) continue;
        Grid->setFocus();
        Grid->setCurrentIndex(cell);
        Grid->QAbstractItemView::edit(cell);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (!editor || !Grid->isAncestorOf(editor)) continue;
        QTest::keyClicks(editor, Text);
        return true;
    }
    return false;
}

// Types Text into the first field of W that takes input: a cell of one of its grids, else a line
// or a memo; the editor stays open. False when nothing takes input.
inline bool TypeIntoAField(QWidget* W, const QString& Text) {
    for (TSumDBGrid* g : W->findChildren<TSumDBGrid*>())
        if (TypeIntoACell(g, Text)) return true;
    for (QLineEdit* e : W->findChildren<QLineEdit*>())
        if (e->isVisible() && e->isEnabled() && !e->isReadOnly()) {
            e->setFocus();
            QTest::keyClicks(e, Text);
            return true;
        }
    for (QPlainTextEdit* e : W->findChildren<QPlainTextEdit*>())
        if (e->isVisible() && e->isEnabled() && !e->isReadOnly()) {
            e->setFocus();
            QTest::keyClicks(e, Text);
            return true;
        }
    return false;
}

} // namespace kvo::test
