/*
 * Builds dependency graphs from small lists of column rows and checks which columns follow a
 * change, in what order columns are filled, and which formulas are refused with an exception.
 * Formulas name other columns by label, while the answers are comma-joined row ids. The tests of
 * the graph pass their rows to build() first and query the same object afterwards; a separate test
 * covers the merging of two id lists.
 */
#include "platform/script/TriggerRelation.h"

#include "platform/script/ScriptValue.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace kvo::script;

namespace {

// Formula comes before type here, the reverse of the order in TriggerFieldRow, so that a row for a
// real-number column can leave the type out.
TriggerFieldRow row(const char16_t* id, const char16_t* label, const char16_t* formula = u"",
                    const char16_t* type = u"实数类型") {
    return {QString::fromUtf16(id), QString::fromUtf16(label), QString::fromUtf16(type),
            QString::fromUtf16(formula)};
}

TEST(TriggerRelation, DependentsInEvaluationOrderAndTheFillingSequence) {
    TriggerRelation t;
    t.build({row(u"F001", u"单价"), row(u"F002", u"数量"), row(u"F003", u"金额", u"=单价*数量"),
             row(u"F004", u"税额", u"=金额*0.17"), row(u"F005", u"备注", u"", u"字符串类型")});
    EXPECT_EQ(t.relationFields(u"F001"), u"F003,F004"_s);
    EXPECT_EQ(t.relationFields(u"f002"), u"F003,F004"_s);
    EXPECT_EQ(t.relationFields(u"F003"), u"F004"_s);
    EXPECT_EQ(t.relationFields(u"F004"), QString());
    EXPECT_EQ(t.fieldsSequence(), u"F005,F001,F002,F003,F004"_s);
}

TEST(TriggerRelation, ADiamondIsComputedOnceInnerFirst) {
    // 金额 depends on 单价 directly and through 小计; both recompute once, 小计 first.
    TriggerRelation t;
    t.build({row(u"F001", u"单价"), row(u"F002", u"小计", u"=单价*2"), row(u"F003", u"金额", u"=单价+小计")});
    EXPECT_EQ(t.relationFields(u"F001"), u"F002,F003"_s);
}

TEST(TriggerRelation, PlainColumnsComeFirstInReverseRowOrder) {
    TriggerRelation t;
    t.build({row(u"F001", u"日期", u"=&今天", u"日期类型"), row(u"F002", u"图片", u"", u"图片类型"),
             row(u"F003", u"数量"), row(u"F004", u"双倍", u"=数量*2"), row(u"ModuleA", u"模板A", u"", u"")});
    // The picture column F002 and the row with an empty type are left out. F001 has a formula, but
    // it names no other column.
    EXPECT_EQ(t.fieldsSequence(), u"F001,F003,F004"_s);
}

TEST(TriggerRelation, PriorAndMaxMakeNoDependencySumAndCountDo) {
    TriggerRelation t;
    t.build({row(u"F001", u"金额"), row(u"F002", u"上期", u"=PRIOR(金额)+MAX(订单.金额, 客户 = 金额, )"),
             row(u"F003", u"累计", u"=SUM(订单.金额, 客户 = 金额, )"),
             row(u"F004", u"笔数", u"=COUNT(订单, 客户 = 金额, )")});
    // F002 mentions F001's label only inside PRIOR and MAX, so it is missing here; F004 depends on
    // it through the COUNT condition alone.
    EXPECT_EQ(t.relationFields(u"F001"), u"F003,F004"_s);
}

TEST(TriggerRelation, APercentSignSplitsALabel) {
    TriggerRelation t;
    t.build({row(u"F001", u"5%折扣"), row(u"F002", u"价格", u"=5%折扣*2")});
    EXPECT_EQ(t.relationFields(u"F001"), QString());
}

struct CycleCase {
    std::vector<TriggerFieldRow> rows;
    QString message;
};

TEST(TriggerRelation, CircularDefinitionsAreRefused) {
    const CycleCase cases[] = {
        {{row(u"F001", u"甲", u"=乙+1"), row(u"F002", u"乙", u"=甲+1")}, u"公式定义错误：列 甲 被循环引用"_s},
        {{row(u"F001", u"甲", u"=甲+1")}, u"公式定义错误：列 甲 被循环引用"_s},
        {{row(u"F001", u"甲"), row(u"F002", u"乙", u"=甲+丙"), row(u"F003", u"丙", u"=乙*2")},
         u"公式定义错误：列 丙 被循环引用"_s},
    };
    for (const CycleCase& c : cases) {
        TriggerRelation t;
        // A graph that builds is in place first, so the empty results below also show that a
        // refused build drops the former graph, F009 included.
        t.build({row(u"F009", u"旧")});
        try {
            t.build(c.rows);
            FAIL() << c.message.toStdString();
        } catch (const EFormulaError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        // Nothing of the partial graph remains.
        EXPECT_EQ(t.fieldsSequence(), QString());
        EXPECT_TRUE(t.relationList().isEmpty());
    }
}

TEST(TriggerRelation, MalformedPriorOrMaxCallsAreRefused) {
    TriggerRelation t;
    EXPECT_THROW(t.build({row(u"F001", u"甲", u"=PRIOR 金额")}), EFormulaError);
    try {
        t.build({row(u"F001", u"甲", u"=MAX(订单.金额, , ")});
        FAIL();
    } catch (const EFormulaError& e) {
        EXPECT_EQ(e.message(), u"MAX函数欠缺配对的右括号"_s);
    }
}

TEST(MergeFieldLists, KeepsTheLastOccurrence) {
    EXPECT_EQ(MergeFieldLists(u"F001,F003,F004", u"F002,F003,F004"), u"F001,F002,F003,F004"_s);
    // Ids are compared ignoring case and the later spelling stays: F005 goes, f005 remains in its
    // later place.
    EXPECT_EQ(MergeFieldLists(u"F005", u"F001,f005,F002"), u"F001,f005,F002"_s);
    EXPECT_EQ(MergeFieldLists(u",,F001,", u""), u"F001"_s);
}

} // namespace
