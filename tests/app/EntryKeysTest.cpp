// Every tree of the program's pages that acts on a click (the home pages' entries, the centres'
// modules, the help documents' titles) acts on Enter and Space the same way: a cashier without a
// mouse reaches every entry.

#include "tests/app/PagesFixture.h"
#include "tests/support/WorkspaceFixture.h"

#include "core/PageRegistry.h"

#include <QApplication>
#include <QPointer>
#include <QSet>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using namespace Qt::StringLiterals;
using namespace kvo::test;
namespace demo = kvo::server::demo_company;

namespace {

class EntryKeys : public TPagesTest {};

// Whether anything listens to the tree's clicks (what a click on it does is the page's).
struct TClickListeners : QTreeWidget {
    static int Of(const QTreeWidget* Tree) {
        return (Tree->*(&TClickListeners::receivers))(SIGNAL(itemClicked(QTreeWidgetItem*, int)));
    }
};

TEST_F(EntryKeys, EveryTreeThatActsOnAClickActsOnEnterAndSpace) {
    auto main = SignedIn(demo::Admin, kAdminPw);
    QStringList reached;
    QSet<QTreeWidget*> done;
    // Every tree shown under Root that acts on a click: the first row reached with the arrows
    // answers Return, Enter and Space as a click.
    const auto walkTrees = [&](QWidget* Root, const QString& Where) {
        for (QTreeWidget* tree : Root->findChildren<QTreeWidget*>()) {
            if (done.contains(tree) || !TClickListeners::Of(tree) || !tree->isVisible() ||
                tree->topLevelItemCount() == 0)
                continue;
            done.insert(tree);
            SCOPED_TRACE(tree->objectName().toStdString());
            tree->setCurrentItem(nullptr);
            tree->setFocus();
            QTest::keyClick(tree, Qt::Key_Down);
            QTreeWidgetItem* item = tree->currentItem();
            ASSERT_NE(item, nullptr);
            QSignalSpy clicked(tree, &QTreeWidget::itemClicked);
            Errors.clear();
            const QPointer<QTreeWidget> alive(tree);
            for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
                ASSERT_TRUE(alive);
                if (tree->currentItem() != item) tree->setCurrentItem(item);
                tree->setFocus();
                QTest::keyClick(tree, key);
                QApplication::processEvents();
            }
            ASSERT_EQ(clicked.count(), 3);
            for (const QList<QVariant>& args : clicked)
                EXPECT_EQ(args.value(0).value<QTreeWidgetItem*>(), item);
            EXPECT_EQ(Errors, QStringList());
            reached << Where + u'/' + tree->objectName();
        }
    };
    for (const QString& name : TPageRegistry::Names()) {
        SCOPED_TRACE(name.toStdString());
        std::unique_ptr<QWidget> page(TPageRegistry::Create(name, main.get()));
        if (!page) continue;
        TPageRegistry::Open(name, page.get());
        page->show();
        QApplication::processEvents();
        walkTrees(page.get(), name);
        // And the trees of every tab (the CRM's centres).
        for (QTabBar* tabs : page->findChildren<QTabBar*>())
            for (int i = tabs->count() - 1; i >= 0; --i) {
                tabs->setCurrentIndex(i);
                QApplication::processEvents();
                walkTrees(page.get(), name + u'/' + tabs->tabText(i));
            }
    }
    main->SpeedButtonHelpDocClick();
    QApplication::processEvents();
    walkTrees(main.get(), u"TFormMain"_s);
    for (const QString& home :
         {u"TFrameErpManager/TreeViewModuleName"_s, u"TFrameCSManager/TreeViewModuleName"_s,
          u"TFrameShopManager/TreeViewModuleName"_s, u"TFrameWorkManager/TreeViewModuleName"_s})
        EXPECT_TRUE(reached.contains(home)) << reached.join(u' ').toStdString();
    EXPECT_GE(reached.size(), 7) << reached.join(u' ').toStdString();
}

} // namespace
