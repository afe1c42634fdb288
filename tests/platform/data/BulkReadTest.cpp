// Reading a column in bulk (ReadColumn, SumColumn) gives what reading the field row by row gives,
// in every state a page may be in; money keeps the packet's double exactly while it is held as
// ten-thousandths.

#include "DataTestUtil.h"

#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DateCodec.h"
#include "platform/data/PacketCommon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace Qt::StringLiterals;

namespace {

// Builds a set with one column per field type, filled from a fixed random sequence, so that each
// test that calls it with the same row count gets the same data. The caller owns the set and may
// change it freely.
std::unique_ptr<TClientDataSet> sales(int rows) {
    auto ds = std::make_unique<TClientDataSet>();
    TFieldDefs* d = ds->FieldDefs();
    d->Add(u"Id"_s, ftInteger);
    d->Add(u"Qty"_s, ftSmallint);
    d->Add(u"Serial"_s, ftLargeint);
    d->Add(u"Gift"_s, ftBoolean);
    d->Add(u"Price"_s, ftCurrency);
    // Four decimals, the same scale as Currency, so sums of this column can be compared in
    // ten-thousandths.
    d->Add(u"Cost"_s, ftBCD, 4)->setPrecision(19);
    d->Add(u"Rate"_s, ftFloat);
    d->Add(u"Day"_s, ftDate);
    d->Add(u"Stamp"_s, ftDateTime);
    d->Add(u"At"_s, ftTime);
    d->Add(u"Name"_s, ftWideString, 20);
    d->Add(u"Note"_s, ftMemo);
    d->Add(u"Picture"_s, ftBlob);
    // A calculated field: read through the field.
    ds->AddField<TCurrencyField>(u"Total"_s, 0, fkCalculated);
    // Raw ten-thousandths times a whole quantity are still ten-thousandths: 2.5 is 25000, times 3
    // is 75000, which is 7.5.
    ds->OnCalcFields = [](TDataSet* t) {
        t->FieldByName(u"Total"_s)
            ->setAsCurrency(Currency::fromRaw(t->FieldByName(u"Price"_s)->AsCurrency().raw() *
                                              t->FieldByName(u"Qty"_s)->AsInteger()));
    };
    ds->CreateDataSet();
    // The standard fixes the output of mt19937 but not that of its distributions, so values are
    // taken with the remainder operator to be the same everywhere. Every draw moves the sequence
    // on: adding or reordering one changes all data after it.
    std::mt19937 rng(17);
    const QString names[] = {u"手机"_s, u"耳机"_s, u"apple"_s, u"Apple"_s, u""_s};
    for (int i = 1; i <= rows; ++i) {
        ds->Append();
        // Id is set on every row without a draw, because the walk over shown money uses it to tell
        // rows apart.
        ds->FieldByName(u"Id"_s)->setAsInteger(i);
        // Every field is null now and then.
        auto some = [&] { return rng() % 7 != 0; };
        // The cast comes before the subtraction, since the generator's values are unsigned and
        // would wrap instead of going negative. The range is -10 to 39, so a filter on Qty > 5 has
        // rows to keep and rows to drop.
        if (some()) ds->FieldByName(u"Qty"_s)->setAsInteger(int(rng() % 50) - 10);
        if (some()) ds->FieldByName(u"Serial"_s)->setAsLargeInt(qint64(rng()) * 1000);
        if (some()) ds->FieldByName(u"Gift"_s)->setAsBoolean(rng() % 2);
        // The extra 0.00004 is less than half a ten-thousandth, so the double is not exactly the
        // amount held in ten-thousandths: 12.34004 against 12.3400.
        if (some())
            ds->FieldByName(u"Price"_s)->setAsFloat(double(int(rng() % 100000) - 5000) / 100 + 0.00004);
        // Five decimals go into a field that keeps four.
        if (some()) ds->FieldByName(u"Cost"_s)->setAsString(u"%1.12345"_s.arg(rng() % 1000));
        if (some()) ds->FieldByName(u"Rate"_s)->setAsFloat(double(rng() % 1000) / 7);
        if (some()) ds->FieldByName(u"Day"_s)->setAsDate(QDate(2024, 3, 1).addDays(int(rng() % 60)));
        // Up to 89,999 seconds, almost 25 hours, are added to nine in the morning, so some stamps
        // fall on the following days.
        if (some())
            ds->FieldByName(u"Stamp"_s)
                ->setAsDateTime(QDateTime(QDate(2024, 3, 1), QTime(9, 0)).addSecs(rng() % 90000));
        // 1899-12-30 is day zero of the TDateTime calendar, so the value is a time of day alone.
        if (some())
            ds->FieldByName(u"At"_s)->setAsDateTime(
                QDateTime(QDate(1899, 12, 30), QTime(8, int(rng() % 60))));
        // One of the five names is empty, which gives rows whose text is set but empty beside rows
        // where it is null.
        if (some()) ds->FieldByName(u"Name"_s)->setAsString(names[rng() % 5]);
        if (some()) ds->FieldByName(u"Note"_s)->setAsString(u"备注%1"_s.arg(i));
        if (some()) ds->FieldByName(u"Picture"_s)->setAsBytes(QByteArray(int(rng() % 5), 'x'));
        ds->Post();
    }
    // Makes the filled rows the unchanged starting state, so a test's own edits are the only
    // entries in the change log.
    ds->MergeChangeLog();
    return ds;
}

// One field's value on the row being read, as ReadColumn holds it.
struct Cell {
    // A cell starts as null with all values at their defaults, and a reader fills just the member
    // its kind uses. Comparing all members is therefore sound.
    bool null = true;
    int64_t integer = 0;
    double real = 0;
    QString text;
    QVariant variant;
    bool operator==(const Cell& o) const {
        // NaN is unequal to itself, so two NaN cells are matched by that very property.
        return null == o.null && integer == o.integer &&
               (real == o.real || (real != real && o.real != o.real)) && text == o.text &&
               variant == o.variant;
    }
};

// Reads through the field's own accessors and converts to the unit the bulk column uses for this
// kind. The kind comes from the bulk result, so both sides of a comparison fill the same member.
Cell fieldCell(TField* f, TColumnValues::Kind kind) {
    Cell c;
    if (f->IsNull()) return c;
    c.null = false;
    switch (kind) {
    case TColumnValues::Kind::Integer:
        // Booleans travel as 0 and 1 in an integer column, so they are mapped here by hand.
        c.integer = f->DataType() == ftBoolean ? (f->AsBoolean() ? 1 : 0) : f->AsLargeInt();
        break;
    case TColumnValues::Kind::Currency:
        c.integer = f->AsCurrency().raw();
        break;
    case TColumnValues::Kind::Float:
        c.real = f->AsFloat();
        break;
    case TColumnValues::Kind::Date:
        // Dates are compared as day numbers, times as milliseconds since midnight, and date-times
        // as one millisecond count.
        c.integer = kvo::data::dates::dayFromDate(f->AsDateTime().date());
        break;
    case TColumnValues::Kind::Time:
        c.integer = f->AsDateTime().time().msecsSinceStartOfDay();
        break;
    case TColumnValues::Kind::DateTime:
        c.integer = kvo::data::dates::msFromDateTime(f->AsDateTime());
        break;
    case TColumnValues::Kind::Text:
        c.text = f->AsString();
        break;
    case TColumnValues::Kind::Variant:
        c.variant = f->AsVariant();
        break;
    }
    return c;
}

// The counterpart of fieldCell for row i of a bulk column. The null flag is asked first, so
// whatever a null row holds in the value array does not matter.
Cell bulkCell(const TColumnValues& v, size_t i) {
    Cell c;
    if (v.isNull(i)) return c;
    c.null = false;
    switch (v.kind) {
    case TColumnValues::Kind::Float:
        c.real = v.floats[i];
        break;
    case TColumnValues::Kind::Text:
        c.text = v.texts[i].toString();
        break;
    case TColumnValues::Kind::Variant:
        c.variant = v.variants[i];
        break;
    // Integer, Currency, Date, Time and DateTime all share the integer array and differ only in
    // unit.
    default:
        c.integer = v.integers[i];
        break;
    }
    return c;
}

// Serves failure messages and also as the sort key of the order-free comparison. Doubles are
// written with six significant digits here, so that comparison is coarser than the one made row by
// row.
QString showCell(const Cell& c) {
    if (c.null) return u"null"_s;
    return u"%1/%2/%3/%4"_s.arg(c.integer).arg(c.real).arg(c.text, kvo::test::show(c.variant));
}

} // namespace

// For each state a fresh set is made and every field is read twice, in bulk and through
// WithDisplayRow, and the two must agree cell by cell. Sums and counts gathered on the same walk
// then check SumColumn.
TEST(BulkRead, ColumnsAndSumsMatchTheFieldsRowByRow) {
    struct Case {
        const char* name;
        std::function<void(TClientDataSet*)> setUp;
    };
    const Case cases[] = {
        {"as loaded", [](TClientDataSet*) {}},
        {"sorted", [](TClientDataSet* ds) { ds->setIndexFieldNames(u"Name;Price"_s); }},
        {"filtered",
         [](TClientDataSet* ds) {
             ds->setFilter(u"Qty > 5"_s);
             ds->setFiltered(true);
         }},
        {"edited and deleted (change log)",
         [](TClientDataSet* ds) {
             for (int i = 0; i < 40; ++i) {
                 // Record numbers start at 1. A step of 37 shares no factor with 300, so the forty
                 // edits hit forty different rows.
                 ds->setRecNo(1 + (i * 37) % ds->RecordCount());
                 ds->Edit();
                 ds->FieldByName(u"Price"_s)->setAsFloat(i * 1.25);
                 ds->FieldByName(u"Qty"_s)->setAsInteger(i);
                 ds->Post();
             }
             for (int i = 0; i < 10; ++i) {
                 // RecordCount is asked again each time, as every deletion shortens the set.
                 ds->setRecNo(1 + (i * 53) % ds->RecordCount());
                 ds->Delete();
             }
         }},
        {"editing a row",
         [](TClientDataSet* ds) {
             // The edit is left unposted, so the bulk read has to show the pending values of this
             // row, including the cleared quantity.
             ds->setRecNo(7);
             ds->Edit();
             ds->FieldByName(u"Price"_s)->setAsFloat(123456.5);
             ds->FieldByName(u"Qty"_s)->Clear();
             ds->FieldByName(u"Name"_s)->setAsString(u"改过"_s);
         }},
        {"inserting a row",
         [](TClientDataSet* ds) {
             // The new row is left pending in the middle of a sorted view, before its key has
             // placed it.
             ds->setIndexFieldNames(u"Day"_s);
             ds->setRecNo(30);
             ds->Insert();
             ds->FieldByName(u"Price"_s)->setAsFloat(7.5);
             ds->FieldByName(u"Qty"_s)->setAsInteger(3);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ds = sales(300);
        c.setUp(ds.get());
        // Taken after the set-up, because filtering, deleting and inserting change how many rows
        // are shown.
        const int rows = ds->DisplayRowCount();
        for (TField* f : *ds->Fields()) {
            SCOPED_TRACE(f->FieldName().toStdString());
            const TColumnValues shown = ds->ReadColumn(f);
            // Only numeric fields are summed; the calculated Total is among them, though no stored
            // column backs it.
            const bool summed =
                QStringList{u"Id"_s, u"Qty"_s, u"Serial"_s, u"Price"_s, u"Cost"_s, u"Rate"_s, u"Total"_s}
                    .contains(f->FieldName());
            ASSERT_EQ(shown.size(), size_t(rows));
            std::vector<Cell> expected;
            int64_t sum = 0;
            int count = 0;
            for (int r = 0; r < rows; ++r) {
                ds->WithDisplayRow(r, [&] {
                    expected.push_back(fieldCell(f, shown.kind));
                    if (summed && !f->IsNull()) {
                        // Every numeric type is summed as ten-thousandths, so a quantity of 5 adds
                        // 50000. Nulls add nothing and are not counted.
                        sum += f->AsCurrency().raw();
                        ++count;
                    }
                });
                ASSERT_EQ(bulkCell(shown, size_t(r)), expected.back())
                    << "row " << r << ": " << qPrintable(showCell(bulkCell(shown, size_t(r)))) << " against "
                    << qPrintable(showCell(expected.back()));
            }
            // Any order: the same values.
            const TColumnValues any = ds->ReadColumn(f, TColumnOrder::Any);
            ASSERT_EQ(any.size(), size_t(rows));
            std::vector<QString> a, b;
            for (int r = 0; r < rows; ++r) {
                a.push_back(showCell(bulkCell(any, size_t(r))));
                b.push_back(showCell(expected[size_t(r)]));
            }
            // With the order left open, both sides are sorted as text and compared whole, so a
            // value missing or repeated still shows.
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            EXPECT_EQ(a, b);
            if (summed) {
                // Starts at a value no count can have, so a count that was not written is noticed.
                int n = -1;
                EXPECT_EQ(ds->SumColumn(f, &n), sum);
                EXPECT_EQ(n, count);
            }
        }
        EXPECT_THROW(ds->ReadColumn(nullptr), EDatabaseError);
    }
}

// Sums over long runs of rows with a value each (whole words of 64 rows summed at once), across a
// column's chunk boundary (262,144 slots of eight bytes), with the runs broken by a null, an
// edited and a deleted row, and a row being edited.
TEST(BulkRead, SumsOverWholeRunsAcrossChunksMatchTheRows) {
    // 7,856 rows more than one chunk of eight-byte slots, so the sums must carry on into a second
    // chunk.
    constexpr int Rows = 270000;
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs()->Add(u"Qty"_s, ftInteger);
    ds->FieldDefs()->Add(u"Serial"_s, ftLargeint);
    ds->FieldDefs()->Add(u"Price"_s, ftCurrency);
    ds->CreateDataSet();
    // The rows are appended without a change log; it is switched on further down so that later
    // edits and deletions are logged.
    ds->setLogChanges(false);
    TField* qty = ds->FieldByName(u"Qty"_s);
    TField* serial = ds->FieldByName(u"Serial"_s);
    TField* price = ds->FieldByName(u"Price"_s);
    ds->DisableControls();
    for (int i = 0; i < Rows; ++i) {
        ds->Append();
        qty->setAsInteger(i % 2 == 0 ? i % 1000 : -(i % 777));
        // In ten-thousandths the whole column sums to about -2.1e18, inside the 9.2e18 that an
        // int64_t allows. Check this again when changing the row count or the factors.
        serial->setAsLargeInt(qint64(i) * 9001 - 2000000000); // beyond 32 bits, summed within 64
        price->setAsCurrency(Currency::fromRaw(int64_t(i % 5000) * 10001 - 7));
        ds->Post();
    }
    ds->EnableControls();
    // What the rows hold, walked one by one, against the sums and counts of set values.
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        const std::vector<TField*> fields{qty, serial, price};
        // One walk gathers the sums of all three fields, since stepping through 270,000 rows is
        // the slow part.
        std::vector<int64_t> sums(fields.size(), 0);
        std::vector<int> counts(fields.size(), 0);
        const int rows = ds->DisplayRowCount();
        for (int r = 0; r < rows; ++r)
            ds->WithDisplayRow(r, [&] {
                for (size_t i = 0; i < fields.size(); ++i)
                    if (!fields[i]->IsNull()) {
                        ++counts[i];
                        sums[i] += fields[i]->AsCurrency().raw();
                    }
            });
        for (size_t i = 0; i < fields.size(); ++i) {
            SCOPED_TRACE(fields[i]->FieldName().toStdString());
            int n = -1;
            EXPECT_EQ(ds->SumColumn(fields[i], &n), sums[i]);
            EXPECT_EQ(n, counts[i]);
        }
    };
    check("as appended");
    // Posts one changed row. No index is set, so record n is the row appended for i = n - 1 until
    // something is deleted.
    const auto edit = [&](int recNo, const std::function<void()>& set) {
        ds->setRecNo(recNo);
        ds->Edit();
        set();
        ds->Post();
    };
    // Near both chunk boundaries and in the middle of a word.
    edit(262140, [&] { qty->Clear(); });
    edit(262150, [&] { price->Clear(); });
    // This is the row appended for i = 262144, the first one past the chunk boundary.
    edit(262145, [&] { serial->Clear(); });
    check("with nulls");
    edit(100, [&] { price->setAsCurrency(Currency::fromRaw(-123456789)); });
    edit(262100, [&] { qty->setAsInteger(987654); });
    ds->setLogChanges(true);
    edit(262160, [&] { serial->setAsLargeInt(-5); });
    check("with edited rows");
    // Deleting record 64 moves all later numbers down by one. Record 262144 is then the row that
    // was 262145, whose Serial was cleared above, so its deletion lowers the counts of Qty and
    // Price but not that of Serial.
    ds->setRecNo(64);
    ds->Delete();
    ds->setRecNo(262144);
    ds->Delete();
    check("with deleted rows");
    ds->setRecNo(200000);
    // Left unposted during the check, so both ways of summing must use the pending values; Cancel
    // drops them afterwards.
    ds->Edit();
    qty->setAsInteger(-424242);
    price->Clear();
    check("while a row is being edited");
    ds->Cancel();
}

// Walking the shown money (the automatic matching of open lines) visits the rows as the list
// shows them, each with its amount (null as 0) and the fields reading that row, in every state a
// list may be in: runs of rows as loaded, rows edited (new versions), inserted and deleted in
// between, another order, a filter, a row being edited.
TEST(BulkRead, ShownMoneyWalkVisitsEveryRowAsTheFieldsReadIt) {
    // Edits count rows from a start in fixed steps, wrapping at the end of the set. Every third
    // edit clears the price, so nulls are mixed with new amounts, some of them negative.
    const auto edit = [](TClientDataSet* ds, int from, int step, int count) {
        for (int i = 0; i < count; ++i) {
            ds->setRecNo(1 + (from + i * step) % ds->RecordCount());
            ds->Edit();
            if (i % 3 == 0)
                ds->FieldByName(u"Price"_s)->Clear();
            else
                ds->FieldByName(u"Price"_s)->setAsCurrency(Currency::fromRaw(i * 12345 - 99999));
            ds->Post();
        }
    };
    struct Case {
        const char* name;
        std::function<void(TClientDataSet*)> setUp;
    };
    const Case cases[] = {
        {"as loaded", [](TClientDataSet*) {}},
        {"edited, inserted and deleted (change log)",
         [&](TClientDataSet* ds) {
             edit(ds, 5, 131, 60);
             for (int i = 0; i < 12; ++i) {
                 ds->setRecNo(1 + (i * 211) % ds->RecordCount());
                 ds->Delete();
             }
             // The inserted and the appended row get negative Ids, which no loaded row has. The
             // appended one has no price and must be visited with 0.
             ds->setRecNo(700);
             ds->Insert();
             ds->FieldByName(u"Id"_s)->setAsInteger(-1);
             ds->FieldByName(u"Price"_s)->setAsCurrency(Currency::fromRaw(-70000));
             ds->Post();
             ds->Append();
             ds->FieldByName(u"Id"_s)->setAsInteger(-2);
             ds->Post();
         }},
        {"edited without the change log",
         [&](TClientDataSet* ds) {
             ds->setLogChanges(false);
             // Forty neighbouring rows first, then thirty scattered ones, so the walk meets both a
             // long edited stretch and single edited rows between untouched ones.
             edit(ds, 300, 1, 40);
             edit(ds, 1000, 97, 30);
         }},
        {"edits merged",
         [&](TClientDataSet* ds) {
             edit(ds, 0, 7, 200);
             ds->MergeChangeLog();
         }},
        {"sorted", [](TClientDataSet* ds) { ds->setIndexFieldNames(u"Name;Price"_s); }},
        {"filtered",
         [](TClientDataSet* ds) {
             ds->setFilter(u"Qty > 5"_s);
             ds->setFiltered(true);
         }},
        {"editing a row",
         [](TClientDataSet* ds) {
             ds->setRecNo(300);
             ds->Edit();
             ds->FieldByName(u"Price"_s)->setAsCurrency(Currency::fromRaw(123456789));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ds = sales(1500);
        c.setUp(ds.get());
        TField* price = ds->FieldByName(u"Price"_s);
        TField* id = ds->FieldByName(u"Id"_s);
        const int rows = ds->DisplayRowCount();
        // "Id amount" per row, as the fields read it row by row.
        std::vector<std::pair<int, int64_t>> expected;
        for (int r = 0; r < rows; ++r)
            ds->WithDisplayRow(r, [&] {
                // Id and amount are kept as a pair, so a right amount visited while the fields
                // stand on a wrong row is still a mismatch.
                expected.push_back({id->AsInteger(), price->IsNull() ? 0 : price->AsCurrency().raw()});
            });
        // The Id of the current row, read before any walk, to prove that a walk puts the fields
        // back.
        const int current = id->AsInteger();
        for (const bool inline_ : {true, false}) {
            SCOPED_TRACE(inline_ ? "inline" : "through std::function");
            // The whole walk, then one that stops at a row in the middle of a batch.
            for (const int stopAt : {rows, 1000}) {
                std::vector<std::pair<int, int64_t>> seen;
                // Reads Id through the field during the walk, which works only if the walk moves
                // the fields along with the amount. Returning false stops the walk, and the row
                // that did so is still counted: stopping at 1000 gives 1000 visited.
                const auto visit = [&](int64_t raw) {
                    seen.push_back({id->AsInteger(), raw});
                    return int(seen.size()) < stopAt;
                };
                // The same visitor is passed once as its own type and once wrapped in
                // std::function, and both must behave alike.
                const int visited = inline_ ? ds->WalkShownMoney(price, visit)
                                            : ds->WalkShownMoney(price, std::function<bool(int64_t)>(visit));
                // A filter may leave fewer than 1000 rows, in which case the walk ends by itself.
                const int upTo = std::min(stopAt, rows);
                EXPECT_EQ(visited, upTo);
                ASSERT_EQ(seen.size(), size_t(upTo));
                for (int r = 0; r < upTo; ++r)
                    ASSERT_EQ(seen[size_t(r)], expected[size_t(r)]) << "row " << r;
                // The fields read the current row again.
                EXPECT_EQ(id->AsInteger(), current);
            }
        }
    }
}

// Money cells hold ten-thousandths, and the doubles a packet brings that are not exactly their
// ten-thousandths come back unchanged, bit for bit, in both packet forms.
TEST(Money, PacketDoublesComeBackExactly) {
    // The list mixes exact amounts with hard ones: 1.23456789 has too many decimals, 0.00005 is
    // half a ten-thousandth, and 1e15 would need 1e19 ten-thousandths, more than 64 bits hold.
    const double values[] = {0.1, 12.3456, 1.23456789, -0.0, 0.00005, -2.5e-5, 123456789.987654, 1e15, -7.0};
    TClientDataSet ds;
    ds.FieldDefs()->Add(u"Id"_s, ftInteger);
    ds.FieldDefs()->Add(u"Amount"_s, ftCurrency);
    ds.CreateDataSet();
    int id = 0;
    for (double v : values) {
        ds.Append();
        ds.FieldByName(u"Id"_s)->setAsInteger(++id);
        ds.FieldByName(u"Amount"_s)->setAsFloat(v);
        ds.Post();
    }
    for (TDataPacketFormat format : {dfBinary, dfXML}) {
        SCOPED_TRACE(int(format));
        TClientDataSet back;
        back.LoadFromBytes(ds.SaveToBytes(format));
        size_t i = 0;
        // Rows are matched to the list by position, so this pass must run before the index below
        // changes the order.
        for (back.First(); !back.Eof(); back.Next(), ++i) {
            const double got = back.FieldByName(u"Amount"_s)->AsFloat();
            // (XML text keeps no sign of zero.)
            if (format == dfBinary || values[i] != 0) {
                // Compared as bytes, because == would take -0.0 and 0.0 for the same value.
                EXPECT_EQ(std::memcmp(&got, &values[i], sizeof got), 0)
                    << values[i] << " came back as " << got;
            }
            EXPECT_EQ(back.FieldByName(u"Amount"_s)->AsCurrency(), kvo::data::currencyFromDouble(values[i]));
        }
        // Sorting by money follows the doubles.
        back.setIndexFieldNames(u"Amount"_s);
        // Lower than every value in the list, so the first row passes.
        double prev = -1e300;
        for (back.First(); !back.Eof(); back.Next()) {
            const double v = back.FieldByName(u"Amount"_s)->AsFloat();
            EXPECT_LE(prev, v);
            prev = v;
        }
    }
}

// A large set opened from a packet grows by little on its first append (no column is copied
// into a doubled one), and sorting it by text keeps no collation keys once the rows are sorted.
TEST(Memory, FirstAppendAndTextSortsAddLittle) {
    auto made = sales(40000);
    TClientDataSet ds;
    ds.setData(made->Data());
    // The source set is freed before anything is measured, leaving only the opened one.
    made.reset();
    const size_t opened = ds.MemoryUsage();
    ds.Append();
    ds.FieldByName(u"Id"_s)->setAsInteger(1);
    ds.FieldByName(u"Name"_s)->setAsString(u"新的"_s);
    ds.Post();
    EXPECT_LT(double(ds.MemoryUsage()), double(opened) * 1.25); // doubling the columns: about 1.8
    // A new baseline, so the growth from the append is not charged to the sort.
    const size_t appended = ds.MemoryUsage();
    // Name has few distinct values, so the sort must also compare the notes, which differ on
    // nearly every row.
    ds.setIndexFieldNames(u"Name;Note"_s);
    EXPECT_LT(double(ds.MemoryUsage()), double(appended) * 1.05);
}
