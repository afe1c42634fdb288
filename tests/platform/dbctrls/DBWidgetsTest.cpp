// Data-aware edit, memo, combo box, check box and label on a real data set: what they show,
// when they put the data set into edit state, what they write and what they refuse.

#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBCheckBox.h"
#include "platform/dbctrls/DBComboBox.h"
#include "platform/dbctrls/DBControlError.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBMemo.h"
#include "platform/dbctrls/DBText.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct Form {
    std::unique_ptr<TClientDataSet> ds = std::make_unique<TClientDataSet>();
    TDataSource source;
    QWidget window;
    QLineEdit* other = new QLineEdit(&window);
    QStringList errors;
    TDBControlErrorHandler previous;

    Form() {
        ds->FieldDefs()->Add(u"Name"_s, ftWideString, 10);
        ds->FieldDefs()->Add(u"Qty"_s, ftInteger);
        ds->FieldDefs()->Add(u"Price"_s, ftCurrency);
        ds->FieldDefs()->Add(u"Flag"_s, ftBoolean);
        ds->FieldDefs()->Add(u"Kind"_s, ftWideString, 10);
        ds->FieldDefs()->Add(u"Note"_s, ftWideMemo);
        ds->CreateDataSet();
        ds->FieldByName(u"Price"_s)->setDisplayFormat(u"###,##0.00"_s);
        for (int i = 0; i < 2; ++i) {
            ds->Append();
            ds->FieldByName(u"Name"_s)->setAsString(u"row%1"_s.arg(i));
            ds->FieldByName(u"Qty"_s)->setAsInteger(i + 1);
            ds->FieldByName(u"Price"_s)->setAsString(u"1234.5"_s);
            ds->FieldByName(u"Flag"_s)->setAsBoolean(false);
            ds->FieldByName(u"Kind"_s)->setAsString(u"手机"_s);
            ds->FieldByName(u"Note"_s)->setAsString(u"line1\nline2"_s);
            ds->Post();
        }
        ds->MergeChangeLog();
        ds->First();
        source.setDataSet(ds.get());
        window.setLayout(new QVBoxLayout);
        window.layout()->addWidget(other);
        previous = SetDBControlErrorHandler(
            [this](const std::exception& e) { errors << QString::fromUtf8(e.what()); });
    }
    ~Form() { SetDBControlErrorHandler(previous); }

    template <class W> W* Bind(const QString& field) {
        auto* w = new W(&window);
        window.layout()->addWidget(w);
        w->setDataSource(&source);
        w->setDataField(field);
        return w;
    }
    void Show() {
        window.show();
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowActive(&window);
    }
    TField* F(const QString& name) { return ds->FieldByName(name); }
};

} // namespace

TEST(DBEdit, ShowsTheCurrentRecordAndWritesWhatIsTypedOnLeaving) {
    Form f;
    auto* name = f.Bind<TDBEdit>(u"Name"_s);
    auto* price = f.Bind<TDBEdit>(u"Price"_s);
    f.Show();
    EXPECT_EQ(name->text(), u"row0"_s);
    EXPECT_EQ(price->text(), u"1,234.50"_s);
    EXPECT_EQ(name->maxLength(), 10);
    f.ds->Next();
    EXPECT_EQ(name->text(), u"row1"_s);

    name->setFocus();
    QTest::keyClick(name, Qt::Key_End);
    QTest::keyClicks(name, u"x"_s);
    EXPECT_EQ(f.ds->State(), dsEdit);
    EXPECT_EQ(name->text(), u"row1x"_s);
    EXPECT_EQ(f.F(u"Name"_s)->AsString(), u"row1"_s);
    f.other->setFocus();
    EXPECT_EQ(f.F(u"Name"_s)->AsString(), u"row1x"_s);
    f.ds->Post();

    // Enter writes too.
    price->setFocus();
    price->selectAll();
    QTest::keyClicks(price, u"99.5"_s);
    QTest::keyClick(price, Qt::Key_Return);
    EXPECT_EQ(f.F(u"Price"_s)->AsCurrency(), Currency::fromString(u"99.5"_s).value());
    EXPECT_TRUE(f.errors.isEmpty());
}

TEST(DBEdit, RefusesTypingIntoAFieldThatCannotChange) {
    Form f;
    auto* name = f.Bind<TDBEdit>(u"Name"_s);
    f.Show();
    f.F(u"Name"_s)->setReadOnly(true);
    name->setFocus();
    QTest::keyClicks(name, u"zz"_s);
    EXPECT_EQ(name->text(), u"row0"_s);
    EXPECT_EQ(f.ds->State(), dsBrowse);
    f.F(u"Name"_s)->setReadOnly(false);
    f.source.setAutoEdit(false);
    QTest::keyClicks(name, u"zz"_s);
    EXPECT_EQ(name->text(), u"row0"_s);
}

TEST(DBEdit, TextTheFieldCannotTakeIsKeptAndReported) {
    Form f;
    auto* qty = f.Bind<TDBEdit>(u"Qty"_s);
    f.Show();
    qty->setFocus();
    qty->selectAll();
    QTest::keyClicks(qty, u"abc"_s);
    f.other->setFocus();
    ASSERT_EQ(f.errors.size(), 1);
    EXPECT_EQ(qty->text(), u"abc"_s);
    EXPECT_EQ(f.F(u"Qty"_s)->AsInteger(), 1);
    // Escape drops nothing without a word: the typing stays and the key goes on to the window
    // (a dialog's close then asks about it).
    qty->setFocus();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(qty, &esc);
    EXPECT_FALSE(esc.isAccepted()) << "the window gets the key";
    EXPECT_EQ(qty->text(), u"abc"_s);
}

TEST(DBWidgets, MemoComboCheckBoxAndLabel) {
    Form f;
    auto* memo = f.Bind<TDBMemo>(u"Note"_s);
    auto* kind = f.Bind<TDBComboBox>(u"Kind"_s);
    kind->setItems({u"手机"_s, u"配件"_s});
    auto* flag = f.Bind<TDBCheckBox>(u"Flag"_s);
    auto* label = f.Bind<TDBText>(u"Price"_s);
    f.Show();
    EXPECT_EQ(memo->toPlainText(), u"line1\nline2"_s);
    EXPECT_EQ(kind->currentText(), u"手机"_s);
    EXPECT_FALSE(flag->isChecked());
    EXPECT_EQ(label->text(), u"1,234.50"_s);

    // A pick from the list is written at once.
    kind->setCurrentIndex(1);
    Q_EMIT kind->activated(1);
    EXPECT_EQ(f.ds->State(), dsEdit);
    EXPECT_EQ(f.F(u"Kind"_s)->AsString(), u"配件"_s);

    flag->click();
    EXPECT_TRUE(flag->isChecked());
    EXPECT_TRUE(f.F(u"Flag"_s)->AsBoolean());

    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(memo, u"3"_s);
    f.other->setFocus();
    EXPECT_EQ(f.F(u"Note"_s)->AsString(), u"line1\nline23"_s);
    f.ds->Post();

    // Free text is written on leaving.
    kind->setFreeText(true);
    kind->setFocus();
    kind->lineEdit()->selectAll();
    // Chinese text arrives through the input method.
    QInputMethodEvent typed;
    typed.setCommitString(u"平板"_s);
    QApplication::sendEvent(kind->lineEdit(), &typed);
    f.other->setFocus();
    EXPECT_EQ(f.F(u"Kind"_s)->AsString(), u"平板"_s);
    f.ds->Post();

    // A read-only data set: the check box does not change.
    f.ds->setReadOnly(true);
    flag->click();
    EXPECT_TRUE(flag->isChecked());
    EXPECT_TRUE(f.F(u"Flag"_s)->AsBoolean());
    EXPECT_EQ(f.ds->State(), dsBrowse);

    f.F(u"Price"_s)->setDisplayFormat(u"*"_s);
    f.ds->Next();
    EXPECT_EQ(label->text(), u"*"_s);
    f.ds->Close();
    EXPECT_EQ(label->text(), QString());
    EXPECT_TRUE(f.errors.isEmpty()) << f.errors.join(u'\n').toStdString();
}

// A control being typed into is part of the record: a post asked elsewhere (a save clicked on a
// button that takes no focus) writes what the edit, the memo and the combo box show, and a value
// the field refuses stops that post with the text kept.
TEST(DBWidgets, APostTakesWhatTheControlsBeingTypedIntoShow) {
    Form f;
    auto* name = f.Bind<TDBEdit>(u"Name"_s);
    auto* qty = f.Bind<TDBEdit>(u"Qty"_s);
    auto* note = f.Bind<TDBMemo>(u"Note"_s);
    auto* kind = f.Bind<TDBComboBox>(u"Kind"_s);
    kind->setFreeText(true);
    f.Show();
    const auto type = [](QWidget* w, const QString& text) {
        w->setFocus();
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w, text);
    };
    type(name, u"abc"_s);
    type(note, u"memo"_s);
    type(kind, u"pad"_s);
    EXPECT_EQ(f.ds->State(), dsEdit);
    f.ds->Post();
    EXPECT_EQ(f.F(u"Name"_s)->AsString(), u"abc"_s);
    EXPECT_EQ(f.F(u"Note"_s)->AsString(), u"memo"_s);
    EXPECT_EQ(f.F(u"Kind"_s)->AsString(), u"pad"_s);

    type(qty, u"x"_s);
    EXPECT_ANY_THROW(f.ds->Post());
    EXPECT_EQ(f.ds->State(), dsEdit);
    EXPECT_EQ(qty->text(), u"x"_s);
    EXPECT_TRUE(f.errors.isEmpty());
}
