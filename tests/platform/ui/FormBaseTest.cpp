// The dialog base: named controls connected guarded, the key preview (bound keys consumed
// whether or not their button may act, Enter as Tab, keys dropped while one is handled) and the
// exit action of a control.

#include "platform/ui/FormBase.h"
#include "platform/base/Errors.h"
#include "platform/ui/ErrorHandler.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class TFormSample : public TFormBase {
public:
    TFormSample() {
        EditName = Make<QLineEdit>(u"EditName"_s);
        EditNote = Make<QLineEdit>(u"EditNote"_s);
        ButtonSave = MakeButton(u"ButtonSave"_s, u"保存 F2"_s, [this] {
            log << u"save"_s;
            // A key pressed while the action runs is dropped.
            PreviewKey(Qt::Key_F3);
        });
        ButtonFail = MakeToolButton(u"ButtonFail"_s, u"出错"_s, [] { throw EKvoError(u"不行"_s); });
        BindKey(Qt::Key_F2, ButtonSave);
        BindKey(Qt::Key_F3, [this] { log << u"f3"_s; });
        BindKey(Qt::Key_F4, ButtonFail);
        SetEnterAsTab(true);
        BindExit(EditName, [this] { log << u"exit "_s + EditName->text(); });
        auto* layout = new QVBoxLayout(this);
        for (QWidget* w : std::initializer_list<QWidget*>{EditName, EditNote, ButtonSave, ButtonFail})
            layout->addWidget(w);
    }
    QLineEdit* EditName;
    QLineEdit* EditNote;
    QPushButton* ButtonSave;
    QToolButton* ButtonFail;
    QStringList log;
};

} // namespace

TEST(FormBase, KeysAreSeenBeforeTheControlsAndDroppedWhileOneIsHandled) {
    QStringList errors;
    const TApplicationErrorHandler previous =
        SetApplicationErrorHandler([&](const std::exception& e) { errors << QString::fromUtf8(e.what()); });
    {
        TFormSample form;
        EXPECT_EQ(form.findChild<QPushButton*>(u"ButtonSave"_s), form.ButtonSave);
        form.show();
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form, 2000));
        form.EditName->setFocus();

        QTest::keyClick(form.EditName, Qt::Key_F2);
        EXPECT_EQ(form.log, QStringList{u"save"_s}) << "F3 during the save was dropped";
        QTest::keyClick(form.EditName, Qt::Key_F3);
        EXPECT_EQ(form.log.last(), u"f3"_s);

        // A disabled button's key does nothing and is consumed all the same.
        form.ButtonSave->setEnabled(false);
        form.log.clear();
        EXPECT_TRUE(form.PreviewKey(Qt::Key_F2));
        EXPECT_TRUE(form.log.isEmpty());
        EXPECT_FALSE(form.PreviewKey(Qt::Key_A));

        // Errors of an action go to the application's handler, never through the event loop.
        QTest::keyClick(form.EditName, Qt::Key_F4);
        EXPECT_EQ(errors, QStringList{u"不行"_s});

        // Enter moves on (and the control left runs its exit action).
        QTest::keyClicks(form.EditName, u"abc"_s);
        QTest::keyClick(form.EditName, Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), form.EditNote);
        EXPECT_EQ(form.log, QStringList{u"exit abc"_s});
    }
    SetApplicationErrorHandler(previous);
}
