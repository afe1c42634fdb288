// The main window's X over a page holding typing: every open page with unsaved work is asked as a
// dialog's close asks; 取消 keeps the program and the typing, 是 stores it, 否 drops it.

#include "tests/app/PagesFixture.h"
#include "tests/app/TypeKeys.h"
#include "tests/crm/CrmTestNames.h"
#include "tests/support/Widgets.h"

#include "core/FormMain.h"
#include "crm/data/DmFields.h"
#include "crm/designer/CrmDesigner.h"
#include "crm/designer/FrameDesignCenter.h"
#include "crm/designer/FrameDesignModuleT.h"
#include "crm/form/FrameCrmManager.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/SumDBGrid.h"

#include <QAbstractButton>
#include <QTabBar>
#include <QTest>

#include <deque>

using namespace Qt::StringLiterals;
using namespace kvo::test;
namespace demo = kvo::server::demo_company;

namespace {

// Scripts the replies to message boxes: a test queues buttons in Answers and each box takes the
// one at the front. The test compares the label held on the server before and after the close, so
// typing left in the grid is not mistaken for a stored change.
class MainWindowClose : public TPagesTest {
protected:
    void SetUp() override {
        TPagesTest::SetUp();
        RegisterCrmDesigner();
    }
    // The base fixture has already added the box's text to Questions when this runs, so scripted
    // boxes are recorded too. With the queue empty the base replies No where offered, otherwise
    // OK.
    QMessageBox::StandardButton Answer(const TMessageRequest& r) override {
        if (Answers.empty()) return TPagesTest::Answer(r);
        const QMessageBox::StandardButton b = Answers.front();
        Answers.pop_front();
        return b;
    }
    std::deque<QMessageBox::StandardButton> Answers;
};

// A module's column label as the server keeps it.
QString StoredLabel(TDmGlobal* Global, const QString& Module, int Row) {
    // A data module of its own reads the label, apart from the designer's grid and its unsaved
    // typing.
    TDmFields stored(Global);
    stored.Open(Module);
    TClientDataSet* rows = stored.CdsFields();
    rows->First();
    // Row counts from 0, so Row 1 takes one Next from the first record; the loop stops early at
    // the end of the data.
    for (int i = 0; i < Row && !rows->Eof(); ++i)
        rows->Next();
    return rows->FieldByName(u"DisplayLabel"_s)->AsString();
}

TEST_F(MainWindowClose, APageWithTypingIsAskedAboutAndCancelKeepsTheProgram) {
    const struct {
        const char* answer;
        QMessageBox::StandardButton button;
        bool open;
        bool stored;
    } cases[] = {
        {"取消", QMessageBox::Cancel, true, false},
        {"否", QMessageBox::No, false, false},
        {"是", QMessageBox::Yes, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        auto main = SignedIn(demo::Admin, kAdminPw);
        QApplication::setActiveWindow(main.get());
        // Read anew each round, so the typed label differs from the stored one whatever earlier
        // rounds saved.
        const QString before = StoredLabel(main->DmGlobal(), Visits, 1);
        const QString typed = before + u"（新）"_s;
        QTest::mouseClick(main->SpeedButtonCrmManager, Qt::LeftButton);
        auto* manager = qobject_cast<TFrameCrmManager*>(main->FrameCrmManager());
        ASSERT_NE(manager, nullptr);
        QTabBar* tabs = manager->TabSet1();
        for (int tab = 0; tab < tabs->count(); ++tab)
            if (tabs->tabText(tab) == u"模板设计"_s)
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
        auto* centre = qobject_cast<TFrameDesignCenter*>(manager->FrameDesignCenter());
        ASSERT_NE(centre, nullptr);
        centre->Open(Visits);
        TFrameDesignModuleT* designer = centre->FrameDesignModuleT();
        ASSERT_NE(designer, nullptr);
        TypeIntoCell(designer->DBGrid1(), 1, u"DisplayLabel"_s, typed);
        // Shows that the typing counts as unsaved work before the close is tried.
        ASSERT_TRUE(Child<QAbstractButton>(designer, "ToolButtonSave")->isEnabled());
        Questions.clear();
        // One reply only: a second question would get the base's No and fail the comparison of
        // Questions below.
        Answers = {c.button};
        main->close(); // the main window's X
        Answers.clear();
        EXPECT_EQ(Questions, QStringList{u"是否保存数据？"_s});
        EXPECT_EQ(Errors, QStringList());
        EXPECT_EQ(main->isVisible(), c.open);
        // A closed window is hidden but not yet destroyed, so its DmGlobal still serves this read
        // in all three cases.
        EXPECT_EQ(StoredLabel(main->DmGlobal(), Visits, 1), c.stored ? typed : before);
        if (c.open) {
            EXPECT_TRUE(designer->DBGrid1()->HoldsTyped()) << "the typing is kept";
            // Closed again with nothing held, the window asks nothing.
            designer->ToolButtonCancelClick();
            // Answers is empty by now, so a stray question would be declined and the window might
            // still close; only the list of Questions would reveal it.
            Questions.clear();
            main->close();
            EXPECT_FALSE(main->isVisible());
            EXPECT_EQ(Questions, QStringList());
        }
        // Signed out as the program's end signs out, for the next round's sign-in.
        main.reset();
        TSignInMarker::ReleaseAll();
    }
}

} // namespace
