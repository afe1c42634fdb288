// A cell typed into in the summing grid stops at its field's width, as the bound edits do.

#include "ToolkitFixture.h"

#include "toolkit/SumDBGrid.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace kvo::test;

TEST(GridEditorWidth, ACellOfATextFieldTakesNoMoreThanItsWidth) {
    auto ds = MakeProducts(StandardRows());
    TDataSource source;
    QWidget page;
    auto* grid = new TSumDBGrid(&page);
    (new QVBoxLayout(&page))->addWidget(grid);
    grid->setDataSource(&source);
    source.setDataSet(ds.get());
    page.resize(900, 400);
    page.show();
    (void)QTest::qWaitForWindowExposed(&page);
    // Each text column's width, and a number's editor, which has none of its own.
    for (const auto& [field, width] :
         {std::pair{"ProductType", 30}, {"ShopProductName", 100}, {"Quantity", 32767}}) {
        SCOPED_TRACE(field);
        TColumn* column = grid->FindColumnByName(QString::fromUtf8(field));
        ASSERT_NE(column, nullptr);
        const QModelIndex cell = grid->model()->index(0, column->Index());
        grid->setCurrentIndex(cell);
        grid->QAbstractItemView::edit(cell);
        auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(cell));
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->maxLength(), width);
        if (width < 32767) {
            editor->selectAll();
            QTest::keyClicks(editor, QString(width + 5, u'x'));
            EXPECT_EQ(editor->text(), QString(width, u'x'));
        }
        QTest::keyClick(editor, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (ds->State() != dsBrowse) ds->Cancel();
    }
}
