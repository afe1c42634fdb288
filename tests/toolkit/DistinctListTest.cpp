// A value list takes each value (or combination) once, exactly as written, in the order first
// met, never one with an empty part, however many values it grows to.

#include "ToolkitFixture.h"
#include "tests/support/DataSetText.h"

#include "platform/data/ClientDataSet.h"
#include "toolkit/DistinctList.h"

#include <gtest/gtest.h>

#include <QObject>

using namespace Qt::StringLiterals;
using namespace kvo::test;

TEST(DistinctList, EachCombinationOnceAsWrittenInTheOrderMet) {
    QObject owner;
    TDistinctList types(
        &owner, u"CdsType"_s,
        {{u"ProductType", u"", ftWideString, 30}, {u"ProductSubType", u"", ftWideString, 30}});
    // Order matters, since each expected result depends on the pairs before it. 手机智能 with 机 joins
    // to the same text as 手机 with 智能机, so the parts must be compared separately. Case and a
    // trailing space also make a new value.
    struct Case {
        const char16_t* type;
        const char16_t* subType;
        bool added;
    } cases[] = {
        {u"手机", u"智能机", true},  {u"手机", u"智能机", false}, {u"手机", u"老人机", true},
        {u"手机智能", u"机", true},  {u"手机", u"", false},       {u"", u"智能机", false},
        {u"Phone", u"a", true},      {u"phone", u"a", true},      {u"Phone", u"A", true},
        {u"手机 ", u"智能机", true}, {u"Phone", u"a", false},
    };
    for (const Case& c : cases) {
        const QString type = QString::fromUtf16(c.type), subType = QString::fromUtf16(c.subType);
        EXPECT_EQ(types.Add({type, subType}), c.added) << type.toStdString() << "/" << subType.toStdString();
        // A refused duplicate must still be found; only pairs with an empty part are left out of
        // this check.
        if (!type.isEmpty() && !subType.isEmpty()) {
            EXPECT_TRUE(types.Contains({type, subType}));
        }
    }
    EXPECT_FALSE(types.Contains({u"手机"_s, u"功能机"_s}));
    // Seven of the eleven cases remain, two being repeats and two having an empty part. Entries at
    // the same place in both columns form one pair.
    EXPECT_EQ(
        Column(types.DataSet(), "ProductType"),
        (QStringList{u"手机"_s, u"手机"_s, u"手机智能"_s, u"Phone"_s, u"phone"_s, u"Phone"_s, u"手机 "_s}));
    EXPECT_EQ(Column(types.DataSet(), "ProductSubType"),
              (QStringList{u"智能机"_s, u"老人机"_s, u"机"_s, u"a"_s, u"a"_s, u"A"_s, u"智能机"_s}));
    EXPECT_FALSE(types.DataSet()->LogChanges());

    // Thousands of values, each met three times: every one listed once and found again.
    TDistinctList brands(&owner, u"CdsBrand"_s, {{u"ProductBrand", u"", ftWideString, 30}});
    int added = 0;
    // 7919 shares no factor with 5000, so each round visits every number once in scattered order:
    // 0, 2919, 838 and so on. Only the first round may add anything, hence 5000 and not 15000.
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 5000; ++i)
            added += brands.Add({u"品牌%1"_s.arg(i * 7919 % 5000)}) ? 1 : 0;
    EXPECT_EQ(added, 5000);
    EXPECT_EQ(brands.DataSet()->RecordCount(), 5000);
    for (int i = 0; i < 5000; i += 37)
        EXPECT_TRUE(brands.Contains({u"品牌%1"_s.arg(i)})) << i;
    // The numbers stop at 4999, so this is the first one never added.
    EXPECT_FALSE(brands.Contains({u"品牌5000"_s}));
}
