#pragma once

// Keys and clicks as a user gives them: text typed key by key, a grid's cell opened with the
// mouse and typed over (its editor left open).

#include "toolkit/SumDBGrid.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace kvo::test {

// Text as the keyboard gives it, key by key with its text (Chinese as an input method hands it
// over).
inline void TypeText(QWidget* To, const QString& Text) {
    for (const QChar c : Text)
        QTest::sendKeyEvent(QTest::Click, To, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// A cell as a user edits it: a click on it, a double click that opens it, everything it shows
// selected and the text typed over it. The editor stays open.
inline void TypeIntoCell(TSumDBGrid* Grid, int Row, const QString& Field, const QString& Text) {
    TColumn* column = Grid->FindColumnByName(Field);
    ASSERT_TRUE(column) << Field.toStdString();
    const QModelIndex index = Grid->model()->index(Row, column->Index());
    Grid->scrollTo(index);
    const QPoint at = Grid->visualRect(index).center();
    QTest::mouseClick(Grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(Grid->viewport(), Qt::LeftButton, {}, at);
    QWidget* editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && Grid->isAncestorOf(editor)) << "the cell opened";
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    TypeText(editor, Text);
}

} // namespace kvo::test
