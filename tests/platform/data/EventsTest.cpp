// Events of data sets and fields, calculated and lookup fields, bookmarks, and what listeners
// are told.

#include "DataTestUtil.h"

#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"

#include <gtest/gtest.h>

namespace {

std::unique_ptr<TClientDataSet> lines() {
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs()->Add(QStringLiteral("Code"), ftString, 10);
    ds->FieldDefs()->Add(QStringLiteral("Quantity"), ftInteger);
    ds->FieldDefs()->Add(QStringLiteral("Price"), ftBCD, 4)->setPrecision(19);
    ds->CreateDataSet();
    return ds;
}

class Recorder : public TDataSetListener {
public:
    QStringList log;
    void LayoutChanged(TClientDataSet*) override { log << QStringLiteral("layout"); }
    void DataSetChanged(TClientDataSet*) override { log << QStringLiteral("changed"); }
    void RowChanged(TClientDataSet*, int row) override { log << QStringLiteral("row %1").arg(row); }
    void RowsInserted(TClientDataSet*, int row, int n) override { log << QStringLiteral("ins %1+%2").arg(row).arg(n); }
    void RowsRemoved(TClientDataSet*, int row, int n) override { log << QStringLiteral("del %1+%2").arg(row).arg(n); }
    void StateChanged(TClientDataSet* ds) override { log << QStringLiteral("state %1").arg(int(ds->State())); }
    void Scrolled(TClientDataSet*) override { log << QStringLiteral("scroll"); }
};

} // namespace

TEST(Events, OrderOfDataSetAndFieldEvents) {
    auto ds = lines();
    QStringList log;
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
    ds->OnNewRecord = [&](TDataSet* d) {
        log << QStringLiteral("OnNewRecord");
        d->FieldByName(QStringLiteral("Quantity"))->setAsInteger(1);
    };
    TField* qty = ds->FieldByName(QStringLiteral("Quantity"));
    qty->OnValidate = [&](TField* f) {
        log << QStringLiteral("OnValidate %1").arg(f->AsInteger());
        if (f->AsInteger() < 0)
            throw EDatabaseError(QStringLiteral("数量必须大于0"));
    };
    qty->OnChange = [&](TField* f) { log << QStringLiteral("OnChange %1").arg(f->AsInteger()); };

    ds->Append();
    EXPECT_FALSE(ds->Modified()); // defaults of OnNewRecord do not count as an edit
    qty->setAsInteger(5);
    EXPECT_THROW(qty->setAsInteger(-1), EDatabaseError);
    EXPECT_EQ(qty->AsInteger(), 5); // the rejected value is taken back
    ds->Post();
    ds->Edit();
    qty->setAsInteger(6);
    ds->Cancel();
    EXPECT_EQ(qty->AsInteger(), 5);
    ds->Delete();
    EXPECT_EQ(log, (QStringList{QStringLiteral("BeforeInsert"), QStringLiteral("BeforeScroll"), QStringLiteral("OnNewRecord"),
                                QStringLiteral("OnValidate 1"), QStringLiteral("OnChange 1"), QStringLiteral("AfterInsert"),
                                QStringLiteral("AfterScroll"), QStringLiteral("OnValidate 5"), QStringLiteral("OnChange 5"),
                                QStringLiteral("OnValidate -1"), QStringLiteral("BeforePost"), QStringLiteral("AfterPost"),
                                QStringLiteral("BeforeEdit"), QStringLiteral("AfterEdit"), QStringLiteral("OnValidate 6"),
                                QStringLiteral("OnChange 6"), QStringLiteral("BeforeCancel"), QStringLiteral("AfterCancel"),
                                QStringLiteral("BeforeDelete"), QStringLiteral("BeforeScroll"), QStringLiteral("AfterDelete"),
                                QStringLiteral("AfterScroll")}));
    // An untouched new row is dropped by the next move; editing an empty set appends.
    EXPECT_EQ(ds->RecordCount(), 0);
    ds->OnNewRecord = nullptr;
    ds->Edit();
    EXPECT_EQ(ds->State(), dsInsert);
    ds->First();
    EXPECT_EQ(ds->RecordCount(), 0);
    // Fields refuse writes outside edit state.
    EXPECT_THROW(ds->FieldByName(QStringLiteral("Code"))->setAsString(QStringLiteral("x")), EDatabaseError);
    EXPECT_THROW(ds->Delete(), EDatabaseError);
}

TEST(Events, CalculatedAndLookupFields) {
    TClientDataSet products;
    products.FieldDefs()->Add(QStringLiteral("Code"), ftString, 10);
    products.FieldDefs()->Add(QStringLiteral("Name"), ftString, 30);
    products.CreateDataSet();
    for (const auto& [code, name] : {std::pair{"A", "手机"}, std::pair{"B", "耳机"}}) {
        products.Append();
        products.FieldByName(QStringLiteral("Code"))->setAsString(QString::fromUtf8(code));
        products.FieldByName(QStringLiteral("Name"))->setAsString(QString::fromUtf8(name));
        products.Post();
    }
    auto ds = std::make_unique<TClientDataSet>();
    auto* code = ds->AddField<TStringField>(QStringLiteral("Code"), 10);
    ds->AddField<TIntegerField>(QStringLiteral("Quantity"));
    ds->AddField<TBCDField>(QStringLiteral("Price"), 4);
    auto* total = ds->AddField<TCurrencyField>(QStringLiteral("Total"), 0, fkCalculated);
    auto* name = ds->AddField<TStringField>(QStringLiteral("ProductName"), 30, fkLookup);
    name->setLookupDataSet(&products);
    name->setKeyFields(QStringLiteral("Code"));
    name->setLookupKeyFields(QStringLiteral("Code"));
    name->setLookupResultField(QStringLiteral("Name"));
    int calcs = 0;
    ds->OnCalcFields = [&](TDataSet* d) {
        ++calcs;
        d->FieldByName(QStringLiteral("Total"))->setAsCurrency(d->FieldByName(QStringLiteral("Price"))->AsCurrency() *
                                                               d->FieldByName(QStringLiteral("Quantity"))->AsInteger());
    };
    ds->CreateDataSet();
    EXPECT_EQ(ds->FieldCount(), 5);
    ds->Append();
    code->setAsString(QStringLiteral("B"));
    ds->FieldByName(QStringLiteral("Quantity"))->setAsInteger(3);
    ds->FieldByName(QStringLiteral("Price"))->setAsString(QStringLiteral("2.5"));
    EXPECT_EQ(total->AsCurrency(), Currency::fromString(u"7.5").value()); // follows the edit
    ds->Post();
    EXPECT_EQ(name->AsString(), QStringLiteral("耳机"));
    EXPECT_THROW(total->setAsCurrency(Currency()), EDatabaseError);
    // Calculated fields are not part of the packet.
    TClientDataSet copy;
    copy.setData(ds->Data());
    EXPECT_EQ(copy.FieldCount(), 3);
    EXPECT_GT(calcs, 0);
    // A view reads other rows without moving the cursor and gets their calculated values.
    ds->Append();
    code->setAsString(QStringLiteral("A"));
    ds->FieldByName(QStringLiteral("Quantity"))->setAsInteger(2);
    ds->FieldByName(QStringLiteral("Price"))->setAsString(QStringLiteral("100"));
    ds->Post();
    QString first;
    ds->WithDisplayRow(0, [&] { first = name->AsString() + total->AsString(); });
    EXPECT_EQ(first, QStringLiteral("耳机7.5"));
    EXPECT_EQ(name->AsString() + total->AsString(), QStringLiteral("手机200"));
}

TEST(Events, BookmarksAndListeners) {
    auto ds = lines();
    Recorder rec;
    ds->AddListener(&rec);
    for (int i = 0; i < 3; ++i) {
        ds->Append();
        ds->FieldByName(QStringLiteral("Code"))->setAsString(QString::number(i));
        ds->Post();
    }
    EXPECT_EQ(rec.log.count(QStringLiteral("ins 0+1")), 1);
    EXPECT_TRUE(rec.log.contains(QStringLiteral("ins 2+1")));
    ds->setRecNo(2);
    const TBookmark mark = ds->GetBookmark();
    ds->First();
    EXPECT_TRUE(ds->BookmarkValid(mark));
    ds->GotoBookmark(mark);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("Code"))->AsString(), QStringLiteral("1"));
    ds->setIndexFieldNames(QStringLiteral("Code"));
    ds->Delete();
    EXPECT_FALSE(ds->BookmarkValid(mark));
    EXPECT_THROW(ds->GotoBookmark(mark), EDatabaseError);

    // Nothing is told while controls are disabled; one reset afterwards.
    rec.log.clear();
    ds->DisableControls();
    for (ds->First(); !ds->Eof(); ds->Next()) {
        ds->Edit();
        ds->FieldByName(QStringLiteral("Quantity"))->setAsInteger(9);
        ds->Post();
    }
    EXPECT_TRUE(rec.log.isEmpty());
    ds->EnableControls();
    EXPECT_EQ(rec.log, (QStringList{QStringLiteral("layout"), QStringLiteral("scroll")}));
    ds->RemoveListener(&rec);
}

TEST(Events, FieldsAddedToAnOpenDataSet) {
    auto ds = lines();
    ds->Append();
    ds->FieldByName(QStringLiteral("Quantity"))->setAsInteger(2);
    ds->FieldByName(QStringLiteral("Price"))->setAsString(QStringLiteral("1.5"));
    ds->Post();
    EXPECT_THROW(ds->AddField<TIntegerField>(QStringLiteral("NoSuchField")), EDatabaseError);
    EXPECT_THROW(ds->AddField<TIntegerField>(QStringLiteral("Quantity")), EDatabaseError);
    EXPECT_EQ(ds->FieldCount(), 3);
    auto* total = ds->AddField<TCurrencyField>(QStringLiteral("Total"), 0, fkCalculated);
    ds->OnCalcFields = [](TDataSet* d) {
        d->FieldByName(QStringLiteral("Total"))->setAsCurrency(d->FieldByName(QStringLiteral("Price"))->AsCurrency() * 2);
    };
    EXPECT_EQ(total->AsString(), QStringLiteral("3"));
}
