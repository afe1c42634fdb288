// Computing the sums is a walk nobody watches: the page's data-change handler does not run per
// row, and its after-scroll handler runs exactly once at the end, as after any move.

#include "ToolkitFixture.h"

#include "toolkit/SumDBGrid.h"

#include <QFrame>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace kvo::test;

TEST(SumDBGrid, SumsRunTheAfterScrollHandlerOnceAtTheEnd) {
    auto ds = MakeProducts(StandardRows());
    TDataSource source;
    TSumDBGrid grid;
    QFrame panel;
    grid.setDataSource(&source);
    grid.setDisplayPanel(&panel);
    source.setDataSet(ds.get());
    ds->setRecNo(3);

    int afterScroll = 0;
    int dataChange = 0;
    ds->AfterScroll = [&](TDataSet*) { ++afterScroll; };
    source.OnDataChange = [&](TDataSource*, TField*) { ++dataChange; };

    struct Case {
        const char* name;
        std::function<void()> action;
    };
    const Case cases[] = {
        {"Refresh", [&] { grid.Refresh(); }},
        {"SumFields", [&] { grid.setSumFields(u"Quantity;Total"_s); }},
        {"DisplayPanel", [&] { grid.setDisplayPanel(&panel); }},
    };
    grid.setSumFields(u"Quantity;Total"_s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        afterScroll = 0;
        dataChange = 0;
        c.action();
        EXPECT_EQ(afterScroll, 1);
        EXPECT_LE(dataChange, 1); // views hear of the walk once, when the controls come back
        EXPECT_EQ(ds->RecNo(), 3);
        EXPECT_EQ(grid.SumValueAsInteger(u"Quantity"_s), 22);
        EXPECT_TRUE(ds->AfterScroll);
        EXPECT_TRUE(source.OnDataChange);
    }
}
