// Events of data sets and fields, calculated and lookup fields, bookmarks, and what listeners
// are told.

#include "DataTestUtil.h"

#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// An open set without rows, so each test starts at its first insert.
std::unique_ptr<TClientDataSet> lines() {
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs()->Add(u"Code"_s, ftString, 10);
    ds->FieldDefs()->Add(u"Quantity"_s, ftInteger);
    ds->FieldDefs()->Add(u"Price"_s, ftBCD, 4)->setPrecision(19);
    ds->CreateDataSet();
    return ds;
}

// Writes each call down as a short text in the order received, so a test can compare the whole
// sequence. Row positions count from zero: one row inserted at the top gives "ins 0+1", and a
// change of state gives the number of the new state.
class Recorder : public TDataSetListener {
public:
    QStringList log;
    void LayoutChanged(TClientDataSet*) override { log << u"layout"_s; }
    void DataSetChanged(TClientDataSet*) override { log << u"changed"_s; }
    void RowChanged(TClientDataSet*, int row) override { log << u"row %1"_s.arg(row); }
    void RowsInserted(TClientDataSet*, int row, int n) override { log << u"ins %1+%2"_s.arg(row).arg(n); }
    void RowsRemoved(TClientDataSet*, int row, int n) override { log << u"del %1+%2"_s.arg(row).arg(n); }
    void StateChanged(TClientDataSet* ds) override { log << u"state %1"_s.arg(int(ds->State())); }
    void Scrolled(TClientDataSet*) override { log << u"scroll"_s; }
};

} // namespace

// All handlers write to one log, which fixes the order of data set events and field events
// relative to each other over one insert, edit, cancel and delete.
TEST(Events, OrderOfDataSetAndFieldEvents) {
    auto ds = lines();
    QStringList log;
    // The handler outlives this call, so it copies the name pointer, which points to a literal,
    // and refers only to the log.
    auto ev = [&](const char* name) { return [&log, name](TDataSet*) { log << QString::fromUtf8(name); }; };
    ds->BeforeInsert = ev("BeforeInsert");
    ds->AfterInsert = ev("AfterInsert");
    ds->BeforeEdit = ev("BeforeEdit");
    ds->AfterEdit = ev("AfterEdit");
    ds->BeforePost = ev("BeforePost");
    ds->AfterPost = ev("AfterPost");
    ds->BeforeCancel = ev("BeforeCancel");
    ds->AfterCancel = ev("AfterCancel");
    ds->BeforeDelete = ev("BeforeDelete");
    ds->AfterDelete = ev("AfterDelete");
    ds->BeforeScroll = ev("BeforeScroll");
    ds->AfterScroll = ev("AfterScroll");
    // The default goes through the field's own events, which is why OnValidate 1 and OnChange 1
    // stand between OnNewRecord and AfterInsert.
    ds->OnNewRecord = [&](TDataSet* d) {
        log << u"OnNewRecord"_s;
        d->FieldByName(u"Quantity"_s)->setAsInteger(1);
    };
    TField* qty = ds->FieldByName(u"Quantity"_s);
    // The field already reads as the new value here. Throwing refuses it: -1 leaves a line for
    // OnValidate but none for OnChange.
    qty->OnValidate = [&](TField* f) {
        log << u"OnValidate %1"_s.arg(f->AsInteger());
        if (f->AsInteger() < 0) throw EDatabaseError(u"数量必须大于0"_s);
    };
    qty->OnChange = [&](TField* f) { log << u"OnChange %1"_s.arg(f->AsInteger()); };

    ds->Append();
    EXPECT_FALSE(ds->Modified()); // defaults of OnNewRecord do not count as an edit
    qty->setAsInteger(5);
    EXPECT_THROW(qty->setAsInteger(-1), EDatabaseError);
    EXPECT_EQ(qty->AsInteger(), 5); // the rejected value is taken back
    ds->Post();
    ds->Edit();
    qty->setAsInteger(6);
    // Taking back the 6 fires neither field event; the log has only the two cancel events.
    ds->Cancel();
    EXPECT_EQ(qty->AsInteger(), 5);
    // The set's only row goes, and the scroll events enclose AfterDelete: one before the removal,
    // one after it.
    ds->Delete();
    EXPECT_EQ(log, (QStringList{u"BeforeInsert"_s, u"BeforeScroll"_s,  u"OnNewRecord"_s,  u"OnValidate 1"_s,
                                u"OnChange 1"_s,   u"AfterInsert"_s,   u"AfterScroll"_s,  u"OnValidate 5"_s,
                                u"OnChange 5"_s,   u"OnValidate -1"_s, u"BeforePost"_s,   u"AfterPost"_s,
                                u"BeforeEdit"_s,   u"AfterEdit"_s,     u"OnValidate 6"_s, u"OnChange 6"_s,
                                u"BeforeCancel"_s, u"AfterCancel"_s,   u"BeforeDelete"_s, u"BeforeScroll"_s,
                                u"AfterDelete"_s,  u"AfterScroll"_s}));
    // An untouched new row is dropped by the next move; editing an empty set appends.
    EXPECT_EQ(ds->RecordCount(), 0);
    // Without the handler nothing writes to the new row below, so it is truly untouched.
    ds->OnNewRecord = nullptr;
    ds->Edit();
    EXPECT_EQ(ds->State(), dsInsert);
    ds->First();
    EXPECT_EQ(ds->RecordCount(), 0);
    // Fields refuse writes outside edit state.
    EXPECT_THROW(ds->FieldByName(u"Code"_s)->setAsString(u"x"_s), EDatabaseError);
    // The set is empty by now, so there is no record to delete.
    EXPECT_THROW(ds->Delete(), EDatabaseError);
}

TEST(Events, CalculatedAndLookupFields) {
    // Declared before the data set that looks names up in it, and so destroyed after it.
    TClientDataSet products;
    products.FieldDefs()->Add(u"Code"_s, ftString, 10);
    products.FieldDefs()->Add(u"Name"_s, ftString, 30);
    products.CreateDataSet();
    for (const auto& [code, name] : {std::pair{"A", "手机"}, std::pair{"B", "耳机"}}) {
        products.Append();
        products.FieldByName(u"Code"_s)->setAsString(QString::fromUtf8(code));
        products.FieldByName(u"Name"_s)->setAsString(QString::fromUtf8(name));
        products.Post();
    }
    auto ds = std::make_unique<TClientDataSet>();
    // The fields are added before CreateDataSet and no field definitions are given, so the layout
    // comes from the fields themselves.
    auto* code = ds->AddField<TStringField>(u"Code"_s, 10);
    ds->AddField<TIntegerField>(u"Quantity"_s);
    ds->AddField<TBCDField>(u"Price"_s, 4);
    auto* total = ds->AddField<TCurrencyField>(u"Total"_s, 0, fkCalculated);
    auto* name = ds->AddField<TStringField>(u"ProductName"_s, 30, fkLookup);
    // The lookup takes Code of the current row, finds the product with that Code and gives its
    // Name; code B gives the second product's name.
    name->setLookupDataSet(&products);
    name->setKeyFields(u"Code"_s);
    name->setLookupKeyFields(u"Code"_s);
    name->setLookupResultField(u"Name"_s);
    int calcs = 0;
    ds->OnCalcFields = [&](TDataSet* d) {
        ++calcs;
        d->FieldByName(u"Total"_s)
            ->setAsCurrency(d->FieldByName(u"Price"_s)->AsCurrency() *
                            d->FieldByName(u"Quantity"_s)->AsInteger());
    };
    ds->CreateDataSet();
    // Three stored fields, one calculated and one looked up.
    EXPECT_EQ(ds->FieldCount(), 5);
    ds->Append();
    code->setAsString(u"B"_s);
    ds->FieldByName(u"Quantity"_s)->setAsInteger(3);
    ds->FieldByName(u"Price"_s)->setAsString(u"2.5"_s);
    // 3 * 2.5, read before Post: the edits alone bring the calculated value up to date.
    EXPECT_EQ(total->AsCurrency(), Currency::fromString(u"7.5").value()); // follows the edit
    ds->Post();
    EXPECT_EQ(name->AsString(), u"耳机"_s);
    // The same call is accepted inside OnCalcFields; out here it is refused.
    EXPECT_THROW(total->setAsCurrency(Currency()), EDatabaseError);
    // Calculated fields are not part of the packet.
    TClientDataSet copy;
    copy.setData(ds->Data());
    EXPECT_EQ(copy.FieldCount(), 3);
    // Only tells that the handler ran; how often it is called is left open.
    EXPECT_GT(calcs, 0);
    // A view reads other rows without moving the cursor and gets their calculated values.
    ds->Append();
    code->setAsString(u"A"_s);
    ds->FieldByName(u"Quantity"_s)->setAsInteger(2);
    ds->FieldByName(u"Price"_s)->setAsString(u"100"_s);
    ds->Post();
    QString first;
    // Row 0 is the first record, while the cursor is on the second. The fields read as row 0 only
    // within the callback, and the check after it finds the current row's 2 * 100 again.
    ds->WithDisplayRow(0, [&] { first = name->AsString() + total->AsString(); });
    EXPECT_EQ(first, u"耳机7.5"_s);
    EXPECT_EQ(name->AsString() + total->AsString(), u"手机200"_s);
}

TEST(Events, BookmarksAndListeners) {
    auto ds = lines();
    Recorder rec;
    ds->AddListener(&rec);
    for (int i = 0; i < 3; ++i) {
        ds->Append();
        ds->FieldByName(u"Code"_s)->setAsString(QString::number(i));
        ds->Post();
    }
    // The first row is reported exactly once, at position 0; the third arrives at position 2.
    EXPECT_EQ(rec.log.count(u"ins 0+1"_s), 1);
    EXPECT_TRUE(rec.log.contains(u"ins 2+1"_s));
    // Record numbers count from one, so this is the row with Code 1.
    ds->setRecNo(2);
    const TBookmark mark = ds->GetBookmark();
    ds->First();
    EXPECT_TRUE(ds->BookmarkValid(mark));
    ds->GotoBookmark(mark);
    EXPECT_EQ(ds->FieldByName(u"Code"_s)->AsString(), u"1"_s);
    ds->setIndexFieldNames(u"Code"_s);
    // Setting the index left the cursor on the marked record, so this deletes the very row the
    // bookmark points to.
    ds->Delete();
    EXPECT_FALSE(ds->BookmarkValid(mark));
    EXPECT_THROW(ds->GotoBookmark(mark), EDatabaseError);

    // Nothing is told while controls are disabled; one reset afterwards.
    rec.log.clear();
    // Needs the matching EnableControls below, or the listener would stay without messages.
    ds->DisableControls();
    for (ds->First(); !ds->Eof(); ds->Next()) {
        ds->Edit();
        ds->FieldByName(u"Quantity"_s)->setAsInteger(9);
        ds->Post();
    }
    EXPECT_TRUE(rec.log.isEmpty());
    ds->EnableControls();
    // Three edited rows come down to a single layout message and one scroll, with nothing about
    // single rows.
    EXPECT_EQ(rec.log, (QStringList{u"layout"_s, u"scroll"_s}));
    // The recorder is declared after the data set and is destroyed first, so it has to leave the
    // list before that.
    ds->RemoveListener(&rec);
}

TEST(Events, FieldsAddedToAnOpenDataSet) {
    auto ds = lines();
    ds->Append();
    ds->FieldByName(u"Quantity"_s)->setAsInteger(2);
    ds->FieldByName(u"Price"_s)->setAsString(u"1.5"_s);
    ds->Post();
    // A stored field can be added to an open set only if the set has such a column, and a name
    // already taken is refused too.
    EXPECT_THROW(ds->AddField<TIntegerField>(u"NoSuchField"_s), EDatabaseError);
    EXPECT_THROW(ds->AddField<TIntegerField>(u"Quantity"_s), EDatabaseError);
    // Neither refused field was left behind.
    EXPECT_EQ(ds->FieldCount(), 3);
    // A calculated field needs no column, so it can join while the set is open.
    auto* total = ds->AddField<TCurrencyField>(u"Total"_s, 0, fkCalculated);
    ds->OnCalcFields = [](TDataSet* d) {
        d->FieldByName(u"Total"_s)->setAsCurrency(d->FieldByName(u"Price"_s)->AsCurrency() * 2);
    };
    // 1.5 * 2, for a row posted before the field and its handler existed, with no move or edit in
    // between.
    EXPECT_EQ(total->AsString(), u"3"_s);
}
