// The repair history of a device follows the manufacturer's code swaps both ways.

#include "tests/aftersales/AfterSalesFixture.h"

#include "aftersales/FormCSUniqueCodeHistory.h"
#include "tests/support/Widgets.h"

#include <QLabel>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace kvo::test;

TEST_F(TAfterSalesTest, TheRepairHistoryFollowsACodeSwapBothWaysOldestFirst) {
    // A accepted first and swapped by the manufacturer for B; B accepted later; C unrelated.
    const QString first = SaveOrder({.code = u"HIST-A-0001"_s, .mode = u"返厂"_s});
    // The swap is written straight into the first order: its new code is B's. The fixed dates, 5
    // January here and 1 March below, decide the expected order of the rows.
    Sql(u"UPDATE CSFromCustom SET NewUniqueCode = 'HIST-B-0001', Progress = '已完成', "
        "BillDate = '2026-01-05 00:00:00.000' WHERE SerialNo = ?"_s,
        {first});
    const QString second = SaveOrder({.code = u"HIST-B-0001"_s});
    Sql(u"UPDATE CSFromCustom SET BillDate = '2026-03-01 00:00:00.000' WHERE SerialNo = ?"_s, {second});
    SaveOrder({.code = u"HIST-C-0001"_s});
    // Starting from A the history must go forward to B, and from B back to A. The second code is
    // typed in lower case though saved in upper, so the search must not depend on case.
    for (const QString& code : {u"HIST-A-0001"_s, u"hist-b-0001"_s}) {
        TFormCSUniqueCodeHistory history(nullptr, Global.get());
        history.Open(code);
        EXPECT_EQ(Child<QLabel>(&history, "LabelTitle")->text(), u"维修历史"_s) << "its title panel";
        // The exact list also proves that C's order stays out.
        EXPECT_EQ(Column(history.CdsCS(), "SerialNo"), (QStringList{first, second})) << code.toStdString();
        // A and B point at each other through one row, so a code already asked must not be asked
        // again.
        EXPECT_EQ(history.AskedCodes().size(), 2) << "each code asked once";
        EXPECT_TRUE(Child<QToolButton>(&history, "ToolButtonOpen")->isEnabled());
    }
    // A code without orders gives an empty list, with nothing to open or export.
    TFormCSUniqueCodeHistory none(nullptr, Global.get());
    none.Open(u"HIST-NONE-0001"_s);
    EXPECT_TRUE(none.CdsCS()->IsEmpty());
    EXPECT_FALSE(Child<QToolButton>(&none, "ToolButtonOpen")->isEnabled());
    EXPECT_FALSE(Child<QToolButton>(&none, "ToolButtonExport")->isEnabled());
}
