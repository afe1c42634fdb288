// The note of every bill dialog is left with Tab and Shift+Tab, as the code box is, and never takes
// a tab character, typed or pasted: the keyboard goes on to the lines, and the note keeps what a
// bill list can show on one line.

#include "tests/app/PagesFixture.h"
#include "tests/support/WorkspaceFixture.h"

#include "erp/workspace/DmBill.h"
#include "platform/dbctrls/DBMemo.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace kvo::test;
namespace demo = kvo::server::demo_company;

namespace {

class BillNoteKeys : public TPagesTest {};

TEST_F(BillNoteKeys, EveryBillsNoteIsLeftWithTabAndTakesNoTabCharacter) {
    auto main = SignedIn(demo::Admin, kAdminPw);
    TDmBill bills(::DmGlobal);
    QStringList walked;
    for (const QString& type : TDmBill::BillTypes()) {
        if (!TDmBill::HasBillDialog(type)) continue;
        SCOPED_TRACE(type.toStdString());
        Dialogs = [&](QDialog& d) -> int {
            d.show();
            QApplication::setActiveWindow(&d);
            QApplication::processEvents();
            auto* note = d.findChild<TDBMemo*>(u"DBMemoNote"_s);
            if (!note || !note->isVisible() || note->isReadOnly()) return QDialog::Rejected;
            walked << type;
            for (const Qt::KeyboardModifiers modifiers : {Qt::NoModifier, Qt::ShiftModifier}) {
                note->setFocus();
                QApplication::processEvents();
                EXPECT_TRUE(note->hasFocus());
                QTest::keyClicks(note, u"a"_s);
                QTest::keyClick(note, Qt::Key_Tab, modifiers);
                QApplication::processEvents();
                EXPECT_FALSE(note->hasFocus()) << "Tab with " << int(modifiers) << " leaves the note";
            }
            note->setFocus();
            QApplication::clipboard()->setText(u"b\tc"_s);
            QTest::keyClick(note, Qt::Key_V, Qt::ControlModifier);
            EXPECT_FALSE(note->toPlainText().contains(u'\t')) << note->toPlainText().toStdString();
            EXPECT_TRUE(note->toPlainText().contains(u"aa"_s) && note->toPlainText().contains(u"b c"_s))
                << note->toPlainText().toStdString();
            return QDialog::Rejected;
        };
        bills.OpenBill(type, QString());
        QApplication::processEvents();
    }
    Dialogs = nullptr;
    EXPECT_GE(walked.size(), 30) << walked.join(u' ').toStdString();
}

} // namespace
