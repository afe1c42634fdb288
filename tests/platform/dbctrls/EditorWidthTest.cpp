// Editors bound to a text field of a width stop typing there, as a one-line edit does: a memo,
// whether the text is typed or pasted (a memo field takes any length), and a combo's free text.

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBComboBox.h"
#include "platform/dbctrls/DBControlError.h"
#include "platform/dbctrls/DBMemo.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(EditorWidth, AMemoStopsTypingAndPastingAtTheFieldsWidth) {
    TClientDataSet ds;
    ds.FieldDefs()->Add(u"Note"_s, ftWideString, 10);
    ds.FieldDefs()->Add(u"Long"_s, ftWideMemo);
    ds.CreateDataSet();
    ds.Append();
    ds.FieldByName(u"Note"_s)->setAsString(u"备注"_s);
    ds.Post();
    ds.MergeChangeLog();
    TDataSource source;
    source.setDataSet(&ds);
    QStringList errors;
    const TDBControlErrorHandler previous =
        SetDBControlErrorHandler([&](const std::exception& e) { errors << QString::fromUtf8(e.what()); });
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* note = new TDBMemo(&window);
    auto* longer = new TDBMemo(&window);
    auto* other = new QLineEdit(&window);
    for (TDBMemo* m : {note, longer})
        m->setDataSource(&source), layout->addWidget(m);
    layout->addWidget(other);
    note->setDataField(u"Note"_s);
    longer->setDataField(u"Long"_s);
    window.show();
    QApplication::setActiveWindow(&window);
    (void)QTest::qWaitForWindowActive(&window);
    EXPECT_EQ(note->MaxLength(), 10);
    EXPECT_EQ(longer->MaxLength(), 0);

    // Typed at the front: the characters past the width are not taken, the rest stays.
    note->setFocus();
    QTest::keyClick(note, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(note, u"0123456789"_s);
    EXPECT_EQ(note->toPlainText(), u"01234567备注"_s);
    // A paste that does not fit is refused whole with the field's width, never cut; one that
    // fits is taken where it was pasted.
    QTest::keyClick(note, Qt::Key_End, Qt::ControlModifier);
    QApplication::clipboard()->setText(u"abc"_s);
    note->paste();
    EXPECT_EQ(note->toPlainText(), u"01234567备注"_s);
    QTest::keyClick(note, Qt::Key_Backspace);
    QTest::keyClick(note, Qt::Key_Backspace);
    note->paste();
    EXPECT_EQ(note->toPlainText(), u"01234567"_s);
    EXPECT_EQ(errors, (QStringList{u"Note的内容太长（13个字符），最多 10 个字符"_s,
                                   u"Note的内容太长（11个字符），最多 10 个字符"_s}));
    errors.clear();
    QApplication::clipboard()->setText(u"ab"_s);
    note->paste();
    EXPECT_EQ(note->toPlainText(), u"01234567ab"_s);
    other->setFocus();
    EXPECT_EQ(ds.FieldByName(u"Note"_s)->AsString(), u"01234567ab"_s);

    longer->setFocus();
    QApplication::clipboard()->setText(QString(5000, u'长'));
    longer->paste();
    other->setFocus();
    EXPECT_EQ(ds.FieldByName(u"Long"_s)->AsString().size(), 5000);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    SetDBControlErrorHandler(previous);
}

TEST(EditorWidth, AComboOfFreeTextStopsThereToo) {
    TClientDataSet ds;
    ds.FieldDefs()->Add(u"Kind"_s, ftWideString, 6);
    ds.CreateDataSet();
    ds.Append();
    ds.FieldByName(u"Kind"_s)->setAsString(u"手机"_s);
    ds.Post();
    TDataSource source;
    source.setDataSet(&ds);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* kind = new TDBComboBox(&window);
    auto* other = new QLineEdit(&window);
    layout->addWidget(kind);
    layout->addWidget(other);
    kind->setDataSource(&source);
    kind->setDataField(u"Kind"_s);
    kind->setItems({u"手机"_s, u"配件"_s});
    kind->setFreeText(true);
    window.show();
    QApplication::setActiveWindow(&window);
    (void)QTest::qWaitForWindowActive(&window);
    EXPECT_EQ(kind->lineEdit()->maxLength(), 6);
    kind->setFocus();
    kind->lineEdit()->selectAll();
    QTest::keyClicks(kind->lineEdit(), u"abcdefghij"_s);
    EXPECT_EQ(kind->currentText(), u"abcdef"_s);
    other->setFocus();
    EXPECT_EQ(ds.FieldByName(u"Kind"_s)->AsString(), u"abcdef"_s);
}
