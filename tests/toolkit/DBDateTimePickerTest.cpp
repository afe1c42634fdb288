// The date edit of bill forms: picks store the day at midnight, a read-only edit refuses them,
// and the calendar opens on the field's date.

#include "ToolkitFixture.h"

#include "toolkit/DBDateTimePicker.h"
#include "toolkit/DateTimePicker.h"

#include "platform/base/Errors.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace kvo::test;

namespace {

// Member order matters: the edit needs the window as its parent, and destruction runs backwards,
// so the window deletes the edit while the source and the data set still exist.
struct BillForm {
    std::unique_ptr<TClientDataSet> ds = MakeProducts(StandardRows());
    TDataSource source;
    QWidget window;
    TDBDateTimePicker* edit = new TDBDateTimePicker(&window);

    BillForm() {
        source.setDataSet(ds.get());
        edit->setDataSource(&source);
        edit->setDataField(u"BillDate"_s);
        edit->resize(160, 24);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }
    TField* BillDate() { return ds->FieldByName(u"BillDate"_s); }
};

} // namespace

TEST(DBDateTimePicker, APickStoresTheDayAtMidnight) {
    BillForm f;
    TErrorCatcher errors;
    EXPECT_EQ(f.edit->DateTimePicker()->width(), 17);
    EXPECT_EQ(f.edit->DateTimePicker()->focusPolicy(), Qt::NoFocus);
    // Until the calendar is opened the picker stands on today, whatever the field holds; opening
    // it is what brings in the field's day.
    EXPECT_EQ(f.edit->DateTimePicker()->Date(), QDate::currentDate());

    // The calendar opens on the field's day.
    f.edit->DateTimePicker()->OpenCalendar();
    EXPECT_EQ(f.edit->DateTimePicker()->Date(), QDate(2017, 1, 5));
    f.edit->DateTimePicker()->Pick(QDate(2017, 3, 5));
    // A pick puts the row into edit state and leaves posting to the caller. The old time is not
    // carried over: 5 January 09:30 becomes 5 March 00:00.
    EXPECT_EQ(f.ds->State(), dsEdit);
    EXPECT_EQ(f.BillDate()->AsDateTime(), QDateTime(QDate(2017, 3, 5), QTime(0, 0)));
    f.ds->Post();
    EXPECT_TRUE(errors.Errors.isEmpty());

    // A new bill without a date: the calendar opens on today.
    f.ds->Append();
    // The picker was last on a day in 2017, so today's date here shows that an empty field resets
    // it.
    f.edit->DateTimePickerDropDown();
    EXPECT_EQ(f.edit->DateTimePicker()->Date(), QDate::currentDate());
    f.ds->Cancel();
}

TEST(DBDateTimePicker, ReadOnlyEditRefusesPicks) {
    BillForm f;
    TErrorCatcher errors;
    f.edit->setReadOnly(true);
    f.edit->DateTimePicker()->OpenCalendar();
    f.edit->DateTimePicker()->Pick(QDate(2020, 1, 1));
    // Exactly one error: opening the calendar is allowed, and only the pick is refused.
    EXPECT_EQ(errors.Errors, QStringList{u"日期已被设置为不允许修改"_s});
    EXPECT_EQ(f.BillDate()->AsDateTime(), At(2017, 1, 5, 9, 30));
    // The refusal comes before the data set enters edit state, so nothing is left to cancel.
    EXPECT_EQ(f.ds->State(), dsBrowse);
    // Called directly, the handler throws to its caller; through Pick the same message reached the
    // error catcher instead.
    try {
        f.edit->DateTimePickerChange(QDate(2020, 1, 1));
        FAIL() << "no error";
    } catch (const EKvoError& e) {
        EXPECT_EQ(e.message(), u"日期已被设置为不允许修改"_s);
    }
}

TEST(DBDateTimePicker, TypingIntoAFieldThatCannotChangeDisablesTheCalendar) {
    BillForm f;
    // Here the field is locked, not the edit as in the test above, so the refusal shows only once
    // a key tries to change the text.
    f.BillDate()->setReadOnly(true);
    f.edit->setFocus();
    const QString before = f.edit->text();
    // A key the box takes (the box takes only what a date is made of).
    QTest::keyClick(f.edit, Qt::Key_End);
    QTest::keyClick(f.edit, Qt::Key_Backspace);
    EXPECT_EQ(f.edit->text(), before);
    EXPECT_FALSE(f.edit->DateTimePicker()->isEnabled());
    f.BillDate()->setReadOnly(false);
    QTest::keyClick(f.edit, Qt::Key_End);
    QTest::keyClick(f.edit, Qt::Key_Backspace);
    QTest::keyClicks(f.edit, u"1"_s);
    EXPECT_TRUE(f.edit->DateTimePicker()->isEnabled());
    EXPECT_EQ(f.ds->State(), dsEdit);
    QTest::keyClick(f.edit, Qt::Key_Escape);
}

TEST(DBDateTimePicker, ATypedDateIsConvertedByTheField) {
    BillForm f;
    TErrorCatcher errors;
    // Gives the focus somewhere to go, since leaving the edit is what hands the typed text to the
    // field. Declared after the form, it is destroyed first and so removes itself from the window,
    // which would otherwise delete a stack object.
    QLineEdit other(&f.window);
    // A child added to a window already shown stays hidden, and could not take the focus, until
    // shown itself.
    other.show();
    f.edit->setFocus();
    f.edit->selectAll();
    QTest::keyClicks(f.edit, u"2019-2-3"_s);
    other.setFocus();
    EXPECT_TRUE(errors.Errors.isEmpty()) << errors.Errors.join(u'\n').toStdString();
    EXPECT_EQ(f.BillDate()->AsDateTime().date(), QDate(2019, 2, 3));
}
