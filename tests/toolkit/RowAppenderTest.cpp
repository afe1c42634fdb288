// Rows appended straight into a data set's store must be the rows Append and Post would make:
// seen by every view (an index, a clone), refused as the fields refuse them, logged when logging, and a
// text shared between rows must not tie their later edits together.

#include "ToolkitFixture.h"
#include "tests/support/DataSetText.h"

#include "platform/base/Errors.h"
#include "toolkit/RowAppender.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace kvo::test;

namespace {

// Builds the same small table twice, once through Append and Post and once through TRowAppender,
// and compares rows, record counts and change counts. The appender is driven in a fixed order:
// fields are resolved to column numbers, then BeginRow, the setters and EndRow, whose result
// SetSame can take as a source. The tests start from an empty in-memory table whose Name holds 5
// characters, a limit the refusal checks rely on. The last test runs a table of misuses, each of
// which must throw and add no row.
std::unique_ptr<TClientDataSet> Table() {
    auto cds = std::make_unique<TClientDataSet>();
    cds->FieldDefs()->Add(u"Name"_s, ftWideString, 5);
    cds->FieldDefs()->Add(u"Quantity"_s, ftInteger, 0);
    cds->FieldDefs()->Add(u"Note"_s, ftWideString, 20);
    cds->CreateDataSet();
    return cds;
}

struct TValues {
    QString name;
    int quantity;
    QString note; // empty: left null
};
// The names are out of alphabetical order, so natural order and the Name index give different
// results; the second row covers a negative quantity and a null note.
const std::vector<TValues> Values = {
    {u"pear"_s, 3, u"a"_s}, {u"apple"_s, -2, QString()}, {u"fig"_s, 7, u"b"_s}};

} // namespace

TEST(RowAppender, RowsAreThoseAppendAndPostMakeInEveryViewAndLogged) {
    auto posted = Table();
    for (const TValues& v : Values) {
        posted->Append();
        posted->FieldByName(u"Name"_s)->setAsString(v.name);
        posted->FieldByName(u"Quantity"_s)->setAsInteger(v.quantity);
        if (!v.note.isEmpty()) posted->FieldByName(u"Note"_s)->setAsString(v.note);
        posted->Post();
    }

    auto appended = Table();
    // Set while the table is still empty, so each appended row has to find its place in an
    // existing index: pear, apple, fig must read apple, fig, pear.
    appended->setIndexFieldNames(u"Name"_s);
    TClientDataSet clone;
    // The clone is also opened before any row exists, so it has to notice rows added through the
    // other cursor.
    clone.CloneCursor(appended.get(), true); // natural order
    {
        TRowAppender rows(appended.get());
        const int name = rows.Column(appended->FieldByName(u"Name"_s));
        const int quantity = rows.Column(appended->FieldByName(u"Quantity"_s));
        const int note = rows.Column(appended->FieldByName(u"Note"_s));
        rows.Reserve(uint32_t(Values.size()));
        for (const TValues& v : Values) {
            rows.BeginRow();
            rows.SetText(name, v.name);
            rows.SetInteger(quantity, v.quantity);
            if (!v.note.isEmpty()) rows.SetText(note, v.note);
            rows.EndRow();
        }
    }

    EXPECT_EQ(Rows(&clone), Rows(posted.get()));
    EXPECT_EQ(Rows(appended.get()), (QStringList{u"apple|-2|<null>"_s, u"fig|7|b"_s, u"pear|3|a"_s}));
    EXPECT_EQ(appended->RecordCount(), 3);
    EXPECT_EQ(appended->ChangeCount(), posted->ChangeCount());

    // A text wider than its field is refused by both, in the same words, and no row is added.
    const QString wide = u"pear-shaped"_s;
    // Returns the message of a refused write. A write that goes through yields "<taken>", so the
    // comparison fails with a readable text; an exception of another type escapes and fails the
    // test.
    const auto refusal = [](const std::function<void()>& write) {
        try {
            write();
        } catch (const EDatabaseError& e) {
            return e.message();
        }
        return u"<taken>"_s;
    };
    posted->Append();
    EXPECT_EQ(refusal([&] { posted->FieldByName(u"Name"_s)->setAsString(wide); }),
              u"Name的内容太长（11个字符），最多 5 个字符"_s);
    posted->Cancel();
    {
        TRowAppender rows(appended.get());
        const int name = rows.Column(appended->FieldByName(u"Name"_s));
        // This row never reaches EndRow: the appender is destroyed with it still open, and the
        // count below must stay at 3.
        rows.BeginRow();
        EXPECT_EQ(refusal([&] { rows.SetText(name, wide); }), u"Name的内容太长（11个字符），最多 5 个字符"_s);
    }
    EXPECT_EQ(appended->RecordCount(), 3);
    // Undoing the logged changes removes the rows only if each append was logged as an insert, so
    // the count drops from 3 to 0.
    appended->CancelUpdates();
    EXPECT_EQ(appended->RecordCount(), 0);
}

TEST(RowAppender, ASharedValueIsCopiedNotTiedToItsRow) {
    auto cds = Table();
    cds->setLogChanges(false);
    {
        TRowAppender rows(cds.get());
        const int name = rows.Column(cds->FieldByName(u"Name"_s));
        const int note = rows.Column(cds->FieldByName(u"Note"_s));
        rows.BeginRow();
        rows.SetText(name, u"first"_s);
        rows.SetText(note, u"shared"_s);
        // EndRow returns a handle to the finished row, from which SetSame takes values for later
        // rows.
        const TRowAppender::TRow first = rows.EndRow();
        rows.BeginRow();
        rows.SetText(name, u"next"_s);
        rows.SetSame(note, first);
        rows.SetSame(name, first);
        rows.SetText(name, u"other"_s); // a later value wins over the shared one
        rows.EndRow();
    }
    // Edits the row the note was shared from; the second row must still read "shared". Quantity
    // was never set, hence <null> in both.
    cds->First();
    cds->Edit();
    cds->FieldByName(u"Note"_s)->setAsString(u"changed"_s);
    cds->Post();
    EXPECT_EQ(Rows(cds.get()), (QStringList{u"first|<null>|changed"_s, u"other|<null>|shared"_s}));
}

TEST(RowAppender, RefusesWhatItCannotAppend) {
    auto cds = Table();
    TClientDataSet closed;
    // The cases share cds, so each must leave it empty, writable and in browse state for the next
    // one.
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"a closed data set", [&] { TRowAppender rows(&closed); }},
        {"a data set being edited",
         [&] {
             cds->Append();
             // The guard cancels even when the constructor throws; otherwise the following cases
             // would fail on the open edit instead of their own fault.
             const auto cancel = qScopeGuard([&] { cds->Cancel(); });
             TRowAppender rows(cds.get());
         }},
        {"a read-only data set",
         [&] {
             cds->setReadOnly(true);
             const auto writable = qScopeGuard([&] { cds->setReadOnly(false); });
             TRowAppender rows(cds.get());
         }},
        {"a field of another data set",
         [&] {
             auto other = Table();
             // The foreign field has the same name and type as one of cds, so a match by name
             // alone would wrongly accept it.
             TRowAppender rows(cds.get());
             rows.Column(other->FieldByName(u"Name"_s));
         }},
        {"a value before a row is begun",
         [&] {
             TRowAppender rows(cds.get());
             rows.SetText(rows.Column(cds->FieldByName(u"Name"_s)), u"x"_s);
         }},
        {"a number as text",
         [&] {
             TRowAppender rows(cds.get());
             const int quantity = rows.Column(cds->FieldByName(u"Quantity"_s));
             rows.BeginRow();
             rows.SetText(quantity, u"1"_s);
         }},
        {"an integer beyond the field",
         [&] {
             TRowAppender rows(cds.get());
             const int quantity = rows.Column(cds->FieldByName(u"Quantity"_s));
             rows.BeginRow();
             // 2^40 is far above 2,147,483,647, the largest 32-bit integer. The cast comes before
             // the shift because shifting a plain int that far is undefined.
             rows.SetInteger(quantity, int64_t(1) << 40);
         }},
        {"the values of a row not posted",
         [&] {
             TRowAppender rows(cds.get());
             const int name = rows.Column(cds->FieldByName(u"Name"_s));
             rows.BeginRow();
             // A handle made by hand, not returned by any EndRow; cds has no rows at all.
             rows.SetSame(name, TRowAppender::TRow{12345});
         }},
    };
    for (const auto& [what, run] : cases) {
        EXPECT_THROW(run(), EKvoError) << what;
        EXPECT_EQ(cds->RecordCount(), 0) << what;
    }
}
