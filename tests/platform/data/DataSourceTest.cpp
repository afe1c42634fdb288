// The data source passes on what its data set does: page events and view signals, and nothing
// while it is disabled; before a post its views hand over what is typed.

#include "platform/data/DataSource.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

std::unique_ptr<TClientDataSet> TwoRows() {
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs()->Add(u"Name"_s, ftWideString, 20);
    ds->CreateDataSet();
    for (const auto& n : {u"a"_s, u"b"_s}) {
        ds->Append();
        ds->FieldByName(u"Name"_s)->setAsString(n);
        ds->Post();
    }
    ds->First();
    return ds;
}

} // namespace

TEST(DataSource, FiresDataAndStateChangesOfItsDataSet) {
    auto ds = TwoRows();
    TDataSource source;
    QStringList seen;
    source.OnDataChange = [&](TDataSource*, TField* f) { seen << (f ? f->FieldName() : u"*"_s); };
    source.OnStateChange = [&](TDataSource* s) { seen << u"state %1"_s.arg(int(s->State())); };
    source.setDataSet(ds.get());
    EXPECT_EQ(seen, (QStringList{u"state %1"_s.arg(int(dsBrowse)), u"*"_s}));

    seen.clear();
    ds->Next();
    EXPECT_EQ(seen, QStringList{u"*"_s});

    seen.clear();
    ds->Edit();
    ds->FieldByName(u"Name"_s)->setAsString(u"c"_s);
    ds->Post();
    EXPECT_TRUE(seen.contains(u"state %1"_s.arg(int(dsEdit))));
    EXPECT_TRUE(seen.contains(u"Name"_s));
    EXPECT_EQ(seen.last(), u"state %1"_s.arg(int(dsBrowse)));

    // Controls disabled: one change at the end.
    seen.clear();
    ds->DisableControls();
    ds->First();
    ds->Next();
    EXPECT_TRUE(seen.isEmpty());
    ds->EnableControls();
    EXPECT_FALSE(seen.isEmpty());
}

TEST(DataSource, DisabledSourceShowsNoDataSet) {
    auto ds = TwoRows();
    TDataSource source;
    source.setDataSet(ds.get());
    QSignalSpy layout(&source, &TDataSource::layoutChanged);
    int changes = 0;
    source.OnDataChange = [&](TDataSource*, TField*) { ++changes; };
    source.setEnabled(false);
    EXPECT_EQ(source.State(), dsInactive);
    EXPECT_FALSE(source.IsActive());
    EXPECT_EQ(layout.count(), 1);
    changes = 0;
    ds->Next();
    EXPECT_EQ(changes, 0);
    source.setEnabled(true);
    EXPECT_EQ(source.State(), dsBrowse);
}

TEST(DataSource, AutoEditDecidesWhetherControlsMayStartAnEdit) {
    auto ds = TwoRows();
    TDataSource source;
    source.setDataSet(ds.get());
    source.setAutoEdit(false);
    EXPECT_FALSE(source.Edit());
    EXPECT_EQ(ds->State(), dsBrowse);
    source.setAutoEdit(true);
    EXPECT_TRUE(source.Edit());
    EXPECT_EQ(ds->State(), dsEdit);
    ds->Cancel();
    ds->setReadOnly(true);
    EXPECT_FALSE(source.Edit());
}

TEST(DataSource, ForgetsADataSetThatIsDestroyed) {
    auto ds = TwoRows();
    TDataSource source;
    source.setDataSet(ds.get());
    ds.reset();
    EXPECT_EQ(source.DataSet(), nullptr);
    EXPECT_EQ(source.State(), dsInactive);
}

// A page owns its data set (made first) and its source, whose handlers are the page's own: while
// the page is destroyed its data set goes first and the source tells nobody, so no handler runs
// on the half-destroyed page; a page's ordinary life still tells everything.
TEST(DataSource, TellsNothingOnceAnOwnerIsBeingDestroyed) {
    QStringList told;
    {
        auto owner = std::make_unique<QObject>();
        auto* module = new QObject(owner.get()); // a data module of the page
        auto ds = TwoRows();
        ds->setParent(module);
        TClientDataSet* raw = ds.release();
        auto* source = new TDataSource(module);
        source->setDataSet(raw);
        QObject::connect(source, &TDataSource::stateChanged, owner.get(), [&] { told << u"state"_s; });
        QObject::connect(source, &TDataSource::layoutChanged, owner.get(), [&] { told << u"layout"_s; });
        source->OnStateChange = [&](TDataSource*) { told << u"page state"_s; };
        raw->Edit();
        EXPECT_EQ(told, (QStringList{u"state"_s, u"page state"_s}));
        raw->Cancel();
        told.clear();
    }
    EXPECT_TRUE(told.isEmpty()) << told.join(u", "_s).toStdString();
}

// A view holding typed text hands it over before the data set posts or leaves the record: an
// edit that only a view changed is posted, not dropped; what the field refuses stops the post,
// the record still in edit; a disabled source's views hold nothing and are not asked.
TEST(DataSource, ViewsHandOverWhatIsTypedBeforeThePost) {
    auto ds = TwoRows();
    TDataSource source;
    source.setDataSet(ds.get());
    struct TView : TTypedHolder {
        std::function<void()> Hand;
        void HandOverTyped() override { Hand(); }
        bool HoldsTyped() const override { return true; }
    } view;
    view.Hand = [&] { ds->FieldByName(u"Name"_s)->setAsString(u"typed"_s); };
    source.AddTypedHolder(&view);
    ds->MergeChangeLog();

    ds->Edit();
    ds->CheckBrowseMode();
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->FieldByName(u"Name"_s)->AsString(), u"typed"_s);
    EXPECT_EQ(ds->ChangeCount(), 1);

    view.Hand = [] { throw EKvoError(u"refused"_s); };
    ds->Next();
    ds->Edit();
    EXPECT_THROW(ds->Post(), EKvoError);
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_EQ(ds->FieldByName(u"Name"_s)->AsString(), u"b"_s);
    ds->Cancel();

    source.setEnabled(false);
    ds->Edit();
    ds->FieldByName(u"Name"_s)->setAsString(u"c"_s);
    EXPECT_NO_THROW(ds->Post());
    source.RemoveTypedHolder(&view);
}
