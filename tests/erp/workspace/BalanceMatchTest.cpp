// Matching a settlement total against open lines: whole rows while the rest covers them, the
// last one with what is left, returns raising the rest, a surplus dropped, and only the rows
// the list shows, in its order.

#include "erp/workspace/BalanceMatch.h"
#include "platform/data/ClientDataSet.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

std::unique_ptr<TClientDataSet> OpenLines(const std::vector<QString>& amounts) {
    auto cds = std::make_unique<TClientDataSet>();
    cds->FieldDefs()->Add(u"IncSerialNo"_s, ftWideString, 30);
    cds->FieldDefs()->Add(u"MaxDecTotal"_s, ftCurrency);
    cds->CreateDataSet();
    cds->setLogChanges(false);
    int n = 0;
    for (const QString& a : amounts) {
        cds->Append();
        cds->FieldByName(u"IncSerialNo"_s)->setAsString(u"PF%1"_s.arg(++n));
        cds->FieldByName(u"MaxDecTotal"_s)->setAsCurrency(*Currency::fromString(a));
        cds->Post();
    }
    return cds;
}

// What Select saw, row by row: "number amount".
QStringList Match(TClientDataSet* cds, const QString& total, int* taken = nullptr) {
    QStringList seen;
    const int n = MatchBalanceTotal(cds, *Currency::fromString(total), [&] {
        seen << cds->FieldByName(u"IncSerialNo"_s)->AsString() + u' ' +
                    QString::number(cds->FieldByName(u"MaxDecTotal"_s)->AsCurrency().toDouble());
    });
    if (taken) *taken = n;
    return seen;
}

} // namespace

TEST(BalanceMatch, WholeRowsWhileTheRestCoversThemTheLastWithWhatIsLeft) {
    struct Case {
        const char* what;
        std::vector<QString> rows;
        QString total;
        QStringList taken;
    } cases[] = {
        {"the third row partly",
         {u"100"_s, u"100"_s, u"100"_s},
         u"250"_s,
         {u"PF1 100"_s, u"PF2 100"_s, u"PF3 50"_s}},
        {"a return raises the rest",
         {u"100"_s, u"-30"_s, u"100"_s},
         u"150"_s,
         {u"PF1 100"_s, u"PF2 -30"_s, u"PF3 80"_s}},
        {"a surplus is dropped", {u"100"_s, u"100"_s}, u"500"_s, {u"PF1 100"_s, u"PF2 100"_s}},
        {"exactly the rows", {u"100"_s, u"0.01"_s, u"7"_s}, u"100.01"_s, {u"PF1 100"_s, u"PF2 0.01"_s}},
        {"less than the first row", {u"100"_s, u"100"_s}, u"0.5"_s, {u"PF1 0.5"_s}},
        {"nothing to take", {}, u"100"_s, {}},
    };
    for (const Case& c : cases) {
        auto cds = OpenLines(c.rows);
        int taken = -1;
        EXPECT_EQ(Match(cds.get(), c.total, &taken), c.taken) << c.what;
        EXPECT_EQ(taken, c.taken.size()) << c.what;
    }
}

TEST(BalanceMatch, OnlyTheRowsTheListShowsInItsOrder) {
    auto cds = OpenLines({u"100"_s, u"60"_s, u"40"_s, u"25"_s});
    // The search box's filter leaves PF1 out; the list shows the others by amount.
    cds->setFilter(u"IncSerialNo <> 'PF1'"_s);
    cds->setFiltered(true);
    cds->setIndexFieldNames(u"MaxDecTotal"_s);
    EXPECT_EQ(Match(cds.get(), u"80"_s), (QStringList{u"PF4 25"_s, u"PF3 40"_s, u"PF2 15"_s}));
    // The partly taken row keeps what it settled; the others are untouched.
    cds->setFiltered(false);
    cds->setIndexFieldNames(u"IncSerialNo"_s);
    QStringList left;
    for (cds->First(); !cds->Eof(); cds->Next())
        left << QString::number(cds->FieldByName(u"MaxDecTotal"_s)->AsCurrency().toDouble());
    EXPECT_EQ(left, (QStringList{u"100"_s, u"15"_s, u"40"_s, u"25"_s}));
}

TEST(BalanceMatch, ARowBeingEditedCountsWithTheAmountTyped) {
    auto cds = OpenLines({u"100"_s, u"100"_s, u"100"_s});
    // The amount typed into the grid's cell, not yet posted.
    cds->setRecNo(2);
    cds->Edit();
    cds->FieldByName(u"MaxDecTotal"_s)->setAsCurrency(*Currency::fromString(u"30"_s));
    EXPECT_EQ(Match(cds.get(), u"150"_s), (QStringList{u"PF1 100"_s, u"PF2 30"_s, u"PF3 20"_s}));
    QStringList left;
    for (cds->First(); !cds->Eof(); cds->Next())
        left << QString::number(cds->FieldByName(u"MaxDecTotal"_s)->AsCurrency().toDouble());
    EXPECT_EQ(left, (QStringList{u"100"_s, u"30"_s, u"20"_s}));
}

// Long lists are matched a batch of rows at a time: the rest runs out in a later batch, after
// batches of rows as loaded, of rows edited since (their versions elsewhere) and of returns, and
// Select still sees each row taken, in order, with its own amount.
TEST(BalanceMatch, TheRestRunsOutManyRowsOnAcrossBatchesOfEditedRows) {
    std::vector<QString> amounts;
    for (int i = 0; i < 900; ++i)
        amounts.push_back(i % 7 == 3 ? u"-0.5"_s : u"1"_s);
    auto cds = OpenLines(amounts);
    // Rows 300 to 420 edited (new versions): those batches are no longer runs.
    for (int r = 300; r <= 420; r += 3) {
        cds->setRecNo(r);
        cds->Edit();
        cds->FieldByName(u"MaxDecTotal"_s)->setAsCurrency(*Currency::fromString(u"2"_s));
        cds->Post();
    }
    // The same matching by hand, over the rows read through the cursor.
    QStringList expected;
    int64_t rest = Currency::fromString(u"600.25"_s)->raw();
    for (cds->First(); !cds->Eof() && rest > 0; cds->Next()) {
        const int64_t amount = cds->FieldByName(u"MaxDecTotal"_s)->AsCurrency().raw();
        const QString serial = cds->FieldByName(u"IncSerialNo"_s)->AsString();
        if (rest < amount) {
            expected << serial + u' ' + QString::number(Currency::fromRaw(rest).toDouble());
            break;
        }
        rest -= amount;
        expected << serial + u' ' + QString::number(Currency::fromRaw(amount).toDouble());
    }
    ASSERT_GT(expected.size(), 600);
    // The last row partly: the rest is a quarter off whole and half amounts.
    ASSERT_TRUE(expected.back().endsWith(u".25"_s) || expected.back().endsWith(u".75"_s))
        << expected.back().toStdString();
    int taken = -1;
    EXPECT_EQ(Match(cds.get(), u"600.25"_s, &taken), expected);
    EXPECT_EQ(taken, expected.size());
}
