// The quiet scope: handlers detached and controls disabled while it lives, everything back on
// every way out; the position kept and the after-scroll handler run once when asked.

#include "DataTestUtil.h"

#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/QuietScope.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Walks small in-memory data sets under a TQuietScope and counts what a watcher hears. codes(n)
// supplies rows holding 1 to n with the cursor on the first, and Watched attaches its counters
// only afterwards, so filling the rows is not counted. What the scope's destructor must restore is
// read after its block has closed; what it must hold back is read inside.
std::unique_ptr<TClientDataSet> codes(int n) {
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs()->Add(u"Code"_s, ftString, 10);
    ds->CreateDataSet();
    for (int i = 1; i <= n; ++i) {
        ds->Append();
        ds->FieldByName(u"Code"_s)->setAsString(QString::number(i));
        ds->Post();
    }
    ds->First();
    return ds;
}

struct Counters {
    int afterScroll = 0;
    int dataChange = 0;
    int scrolledSignals = 0;
};

// The handlers capture this, so a Watched must stay where it was built. source is declared after
// ds and therefore destroyed first, while the data set it points to still exists.
struct Watched {
    std::unique_ptr<TClientDataSet> ds = codes(5);
    TDataSource source;
    Counters n;
    Watched() {
        source.setDataSet(ds.get());
        ds->AfterScroll = [this](TDataSet*) { ++n.afterScroll; };
        source.OnDataChange = [this](TDataSource*, TField*) { ++n.dataChange; };
        QObject::connect(&source, &TDataSource::scrolled, [this] { ++n.scrolledSignals; });
    }
    void Walk() {
        for (ds->First(); !ds->Eof(); ds->Next()) {
        }
    }
};

} // namespace

TEST(QuietScope, NobodyWatchesTheWalkAndEverythingComesBack) {
    struct Case {
        const char* name;
        TQuietOptions options;
        bool throws;
        int afterScroll; // calls seen after the scope
        int recNo;       // where the cursor stands after the scope
    };
    // A failing walk drops the single after-scroll call (0 instead of 1) but still goes back to
    // row 2 when the position is kept.
    const Case cases[] = {
        {"plain", {}, false, 0, 5},
        {"keep position", qsKeepPosition, false, 0, 2},
        {"after scroll once", qsAfterScrollOnce, false, 1, 5},
        {"after scroll once, failing walk", qsAfterScrollOnce, true, 0, 5},
        {"keep position, failing walk", qsKeepPosition, true, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Watched w;
        // Row 2 differs from row 5, where the walk ends, so a kept position can be told from a
        // lost one.
        w.ds->setRecNo(2);
        w.n = {};
        try {
            // Declared inside the try block, so its destructor has run before the catch body and
            // the checks below.
            TQuietScope quiet(w.ds.get(), &w.source, c.options);
            EXPECT_TRUE(w.ds->ControlsDisabled());
            EXPECT_FALSE(w.ds->AfterScroll);
            EXPECT_FALSE(w.source.OnDataChange);
            w.Walk();
            if (c.throws) throw EKvoError(u"中途出错"_s);
        } catch (const EKvoError&) {
        }
        EXPECT_FALSE(w.ds->ControlsDisabled());
        ASSERT_TRUE(w.ds->AfterScroll);
        ASSERT_TRUE(w.source.OnDataChange);
        EXPECT_EQ(w.n.afterScroll, c.afterScroll);
        EXPECT_EQ(w.ds->RecNo(), c.recNo);
        // Views hear of the walk once, when the controls come back.
        EXPECT_EQ(w.n.scrolledSignals, 1);
        // The handlers work again.
        w.ds->First();
        EXPECT_EQ(w.n.afterScroll, c.afterScroll + 1);
    }
}

TEST(QuietScope, ControlsOnlyLeavesTheHandlersAttached) {
    Watched w;
    {
        const TQuietScope quiet(w.ds.get(), &w.source, qsControlsOnly);
        EXPECT_TRUE(w.ds->ControlsDisabled());
        w.Walk();
        // One call for First and five for Next on five rows: the Next that runs into the end
        // counts too.
        EXPECT_EQ(w.n.afterScroll, 6);
        EXPECT_EQ(w.n.scrolledSignals, 0);
    }
    EXPECT_FALSE(w.ds->ControlsDisabled());
}

TEST(QuietScope, FocusRequestsReachTheSourceEvenWhileQuiet) {
    Watched w;
    TField* asked = nullptr;
    QObject::connect(&w.source, &TDataSource::focusControl, [&](TField* f) { asked = f; });
    // Lives until the test ends, so the request below is made while the scope is still in force.
    const TQuietScope quiet(w.ds.get(), &w.source);
    w.ds->FocusControl(w.ds->FieldByName(u"Code"_s));
    EXPECT_EQ(asked, w.ds->FieldByName(u"Code"_s));
}
