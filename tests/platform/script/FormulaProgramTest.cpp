/*
 * Compiles formulas against a small record schema and evaluates them on a fake host, checking
 * whether the target column's value is stored, kept, skipped or replaced by an error. Record plays
 * both sides: it holds the schema and session that compile needs, and it answers the program's
 * requests for column values, the prior record, server aggregates and the time. It also logs the
 * aggregate requests, so tests can check what would have been asked of a server. The last tests
 * cover the text helpers for relations, tokens and module renaming, which need no host.
 */
#include "platform/script/FormulaProgram.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::StringLiterals;
using namespace kvo::script;

namespace {

using K = ColumnKind;

// One record of a module with a column of every kind the formulas meet.
class Record : public FormulaHost {
public:
    // The order of these calls fixes the column indexes, from 0 for 单价 to 8 for 到期. 金额, 日期 and 空数
    // start as Empty values to exercise the defaults, whereas 客户名称 starts as a text without
    // characters.
    Record() {
        add(u"单价"_s, K::Float, Value::number(2.5));
        add(u"数量"_s, K::Integer, Value::number(4));
        add(u"金额"_s, K::Float, Value());
        add(u"客户名称"_s, K::Text, Value::text(QString()));
        add(u"日期"_s, K::Date, Value());
        add(u"空数"_s, K::Float, Value());
        add(u"备注"_s, K::Memo, Value::text(u"A\"B"_s));
        add(u"开始"_s, K::DateTime,
            Value::date(DaysFromDateTime(QDateTime(QDate(2017, 3, 1), QTime(8, 30)))));
        add(u"到期"_s, K::Date, Value::date(DaysFromDate(QDate(2017, 1, 31))));
        // The session goes to compile, not to evaluate, so a change made after compiling is not
        // passed on by these tests.
        session.userName = u"张三"_s;
        session.ipList = u"10.0.0.2;192.168.1.5"_s;
        session.computerName = u"前台"_s;
    }

    // Keeps the schema's columns and the values in step, so that an index from findColumn fits
    // both.
    void add(const QString& label, K kind, Value v) {
        schema.columns.push_back({label, kind});
        // The size is read before the value is appended, so the first column gets index 0 and the
        // name F001. Pushing the value earlier would shift both.
        schema.rows.push_back(
            {label, int(values.size()), u"F%1"_s.arg(values.size() + 1, 3, 10, QChar(u'0'))});
        values.push_back(std::move(v));
    }
    // The label must be one that was added, since the result of findColumn is used as an index
    // without a check.
    void set(const QString& label, Value v) { values[size_t(schema.findColumn(label))] = std::move(v); }

    void column(int column, Value& out) override { out = values[size_t(column)]; }
    QString text(int column) override { return ToText(values[size_t(column)]); }
    bool prior(int column, double& out) override {
        // Noted before the readability check, so the requested column is known even when the read
        // is refused.
        priorColumn = column;
        // On refusal out is left untouched, and the caller has to go by the return value.
        if (!priorReadable) return false;
        out = priorValue;
        return true;
    }
    double aggregate(const AggregateRequest& r) override {
        // Logged before the possible throw, so a request that ends in a server error is recorded
        // too.
        requests.push_back(r);
        if (!serverError.isEmpty()) throw EKvoError(serverError);
        return aggregateResult;
    }
    // Differs from now() on purpose: 9:00:01 against 10:20:30 shows which clock a system variable
    // reads. The extra 500 milliseconds do not appear in the text expected for &系统时间.
    QDateTime serverTime() override { return QDateTime(QDate(2017, 5, 6), QTime(9, 0, 1, 500)); }
    double today() override { return DaysFromDate(QDate(2017, 5, 6)); }
    double now() override { return DaysFromDateTime(QDateTime(QDate(2017, 5, 6), QTime(10, 20, 30))); }

    // Compiles afresh on each call and evaluates against the current values, so set() takes effect
    // for the next run.
    FormulaOutcome run(const QString& formula, K target) {
        return FormulaProgram::compile(formula, schema, target, session).evaluate(*this);
    }

    FormulaSchema schema;
    FormulaSession session;
    // Indexed like schema.columns.
    std::vector<Value> values;
    double priorValue = 0;
    bool priorReadable = true;
    int priorColumn = -1;
    double aggregateResult = 0;
    QString serverError;
    // Grows in the order the requests arrive and is not cleared between runs of the same Record.
    std::vector<AggregateRequest> requests;
};

// Keep and Skip are markers for the expected outcome, compared by content, so no row may expect
// these words as a stored text.
const char16_t* const Keep = u"<keep>";
const char16_t* const Skip = u"<skip>";
const QString ErrorHead = u"公式运算发生错误，请检查模板设计。\r\r"_s;

struct FormulaCase {
    const char16_t* formula;
    K target;
    int quantity;             // 数量 of the record
    const char16_t* expected; // the stored value's text, Keep, Skip, or "!" + the error message
};

void PrintTo(const FormulaCase& c, std::ostream* os) {
    *os << QString::fromUtf16(c.formula).toStdString() << " (数量 " << c.quantity << ")";
}

class FormulaTable : public testing::TestWithParam<FormulaCase> {};

// With 单价 2.5 and 数量 4, a factor of 1.15 gives 11.5 and is stored as 12 in an Integer column,
// while 10.5 becomes 10. Division by zero and overflow keep the old value. Where a syntax error
// raises for a number target, a Text target stores the expression with its values filled in: 数量+
// becomes "4+". IIF takes its second branch for a numeric condition such as 1, and also when the
// condition divides by zero. &年周次 is 18 because 2017-05-06 is day 126 of a year that began on a
// Sunday, and 126/7 = 18.
const FormulaCase FormulaCases[] = {
    // values of the record's columns
    {u"=单价*数量", K::Float, 4, u"10"},
    {u"=单价*数量", K::Integer, 4, u"10"},
    {u"单价*数量", K::Currency, 4, u"10"},
    {u"=单价*数量", K::Text, 4, u"10"},
    {u"=单价*数量*1.05", K::Integer, 4, u"10"}, // 10.5 rounds half to even
    {u"=单价*数量*1.15", K::Integer, 4, u"12"},
    {u"=空数+1", K::Float, 4, u"1"},
    {u"=DatePart(\"yyyy\",日期)", K::Integer, 4, u"1900"},
    {u"=到期+1", K::Date, 4, u"2017-2-1"},
    {u"=开始", K::DateTime, 4, u"2017-3-1 8:30:00"},
    {u"=备注", K::Text, 4, u"A\"B"},
    {u"=(备注)&(\"号\")", K::Memo, 4, u"A\"B号"},
    {u"=\"2017-8-9\"", K::Date, 4, u"2017-8-9"},
    {u"=\"12.5\"", K::Float, 4, u"12.5"},
    // texts
    {u"=\"abc\"", K::Text, 4, u"abc"},
    {u"=\"a b\"", K::Text, 4, u"ab"},
    {u"=abc def", K::Text, 4, u"abcdef"},
    {u"=数量+", K::Text, 4, u"4+"},
    {u"=CreateObject(\"WScript.Shell\").Run(\"calc\")", K::Text, 4,
     u"CreateObject(\"WScript.Shell\").Run(\"calc\")"},
    // the error filter
    {u"=数量/0", K::Integer, 4, Keep},
    {u"=数量/0", K::Float, 4, Keep},
    {u"=10^400", K::Float, 4, Keep},
    {u"=2147483648", K::Integer, 4, Keep},
    {u"=#2017-1-1##", K::Integer, 4, Keep},
    {u"=数量+", K::Integer, 4, u"!语法错误: 4+"},
    {u"=日期+", K::Date, 4, u"!语法错误: #1900-12-31#+"},
    {u"=数量 MOD 3", K::Integer, 4, u"!语法错误: 4MOD3"},
    {u"=(数量)MOD(3)", K::Integer, 4, u"1"},
    {u"=\"abc\"", K::Integer, 4, u"!类型不匹配: \"abc\""},
    {u"=CreateObject(\"WScript.Shell\")", K::Float, 4,
     u"!类型不匹配: 'CreateObject': CreateObject(\"WScript.Shell\")"},
    {u"=单价", K::Boolean, 4, Skip},
    {u"=1/0", K::Other, 4, Skip},
    // IIF
    {u"=IIF(数量 > 10, 1, 2)", K::Integer, 4, u"2"},
    {u"=IIF(数量 > 10, 1, 2)", K::Integer, 11, u"1"},
    {u"=IIF(1, 1, 2)", K::Integer, 4, u"2"},
    {u"=IIF(\"true\", 1, 2)", K::Integer, 4, u"1"},
    {u"=IIF(数量>10, 2017-01-01, 2017-12-31)", K::Date, 4, u"2017-12-31"},
    {u"=IIF(数量>10, 2017-01-01, 2017-12-31)", K::Date, 11, u"2017-1-1"},
    {u"=IIF(数量>3, 到期+1, 到期)", K::Date, 4, u"2017-2-1"},
    {u"=IIF(数量>3, &今天, 到期)", K::Date, 4, u"2017-5-6"},
    {u"=IIF(数量>10, , 到期)", K::Date, 11, Keep},
    {u"=IIF(数量>10,多,少)", K::Text, 4, u"少"},
    {u"=IIF(数量>10,\"多\",\"少\")&\"量\"", K::Text, 4, u"少量"},
    {u"=IIF(数量>10,单价*2,单价)", K::Text, 11, u"2.5*2"},
    {u"=IIF(数量>3, IIF(单价>2, 3, 4), 5)", K::Integer, 4, u"3"},
    {u"=IIF(数量>3, 1, 2, 3)", K::Integer, 4, u"1"},
    {u"=IIF(数量>3, 1/0, 5)", K::Integer, 4, Keep},
    {u"=IIF(1/0>1, 1, 5)", K::Integer, 4, u"5"},
    {u"=IIF(数量>3, abc, 5)", K::Integer, 4, u"!变量未定义: 'abc': abc"},
    {u"=IIF(数量>3, abc, 5)", K::Text, 4, u"abc"},
    {u"=IIF(数量+, 1, 5)", K::Text, 4, u"!语法错误: 4+"},
    // system variables
    {u"=&年", K::Integer, 4, u"2017"},
    {u"=&月*100+&日", K::Integer, 4, u"506"},
    {u"=&季度", K::Integer, 4, u"2"},
    {u"=&年周次", K::Integer, 4, u"18"},
    {u"=(&时)*10000+(&分)*100+(&秒)", K::Integer, 4, u"102030"},
    {u"=&今天", K::Date, 4, u"2017-5-6"},
    {u"=&系统时间", K::DateTime, 4, u"2017-5-6 9:00:01"},
    {u"=&登录用户", K::Text, 4, u"张三"},
    {u"=(&登录用户)&(\"的\")", K::Text, 4, u"张三的"},
    {u"=&本机名称", K::Text, 4, u"前台"},
    {u"=&IP地址", K::Text, 4, u"10.0.0.2;192.168.1.5"},
    // malformed calls
    {u"=SUM+1", K::Float, 4, u"!SUM函数后面必须有左括号"},
    {u"=MAX", K::Float, 4, u"!MAX函数后面必须有左括号"},
    {u"=IIF(a, b, c", K::Integer, 4, u"!IIF函数欠缺配对的右括号"},
    {u"=PRIOR(单价", K::Float, 4, u"!PRIOR函数欠缺配对的右括号"},
    {u"=SUM(订单, , )", K::Float, 4, u"!SUM函数中必须有参数 模板名.列名"},
    {u"=MAX(.金额, , )", K::Float, 4, u"!MAX函数中必须有参数 模板名.列名"},
    {u"=COUNT( , , )", K::Integer, 4, u"!COUNT函数中必须有参数 模板名"},
    {u"=PRIOR()", K::Float, 4, u"!PRIOR函数中必须有参数 列名"},
    {u"=PRIOR(无此列)", K::Float, 4, u"!列 无此列 不存在"},
    {u"=MAX(订单.金额, 客户 = 无此列, )", K::Float, 4, u"!列 无此列 不存在"},
};

TEST_P(FormulaTable, StoresKeepsOrRaises) {
    const FormulaCase& c = GetParam();
    // A new Record for each row, so values and logged requests cannot carry over.
    Record r;
    r.set(u"数量"_s, Value::number(c.quantity));
    const QString expected = QString::fromUtf16(c.expected);
    try {
        const FormulaOutcome out = r.run(QString::fromUtf16(c.formula), c.target);
        // Getting this far means nothing was thrown, which is wrong for a row that expects an
        // error.
        ASSERT_FALSE(expected.startsWith(u'!')) << "no error";
        // The view makes this a comparison of characters; the pointers themselves play no part.
        if (expected == QStringView(Keep)) {
            EXPECT_EQ(out.action, FormulaOutcome::Keep);
        } else if (expected == QStringView(Skip)) {
            EXPECT_EQ(out.action, FormulaOutcome::Skip);
        } else {
            // Fatal, because the value is examined next and a Keep or Skip outcome would make
            // those checks misleading.
            ASSERT_EQ(out.action, FormulaOutcome::Store);
            EXPECT_EQ(ToText(out.value).toStdString(), expected.toStdString());
            // The stored kind follows from the target column and not from the expression: "12.5"
            // in quotes must arrive in a Float column as a Number, and 单价*数量 in a Text column as a
            // String.
            const ValueKind kind = IsTextKind(c.target) ? ValueKind::String
                                   : c.target == K::Date || c.target == K::DateTime || c.target == K::Time
                                       ? ValueKind::Date
                                       : ValueKind::Number;
            EXPECT_EQ(int(out.value.kind), int(kind));
        }
    } catch (const EFormulaError& e) {
        // A row that expected a value fails here and prints the message it got.
        ASSERT_TRUE(expected.startsWith(u'!')) << e.what();
        QString want = expected.mid(1);
        // Evaluation errors carry ": " followed by the expression and are raised with the common
        // heading, so it is put in front here. "语法错误: 4+" gets it; complaints about malformed
        // calls or missing columns have no such part and are compared as they stand.
        if (want.contains(u": "_s) && !want.startsWith(u"列 "_s)) want = ErrorHead + want;
        EXPECT_EQ(e.message().toStdString(), want.toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P(Formulas, FormulaTable, testing::ValuesIn(FormulaCases));

// One program serves four records, so it must not hold on to a value from an earlier one. Quantity
// 10 is the border: it fails >10 and gives 2.5*10 = 25, while 11 takes the discounted branch,
// 2.5*11*0.9 = 24.75.
TEST(FormulaProgram, CompiledOnceEvaluatedForEveryRecord) {
    Record r;
    const FormulaProgram p =
        FormulaProgram::compile(u"=IIF(数量>10,单价*数量*0.9,单价*数量)"_s, r.schema, K::Float, r.session);
    const double expected[] = {0, 2.5, 25, 24.75};
    const int quantities[] = {0, 1, 10, 11};
    for (int k = 0; k < 4; ++k) {
        r.set(u"数量"_s, Value::number(quantities[k]));
        const FormulaOutcome out = p.evaluate(r);
        ASSERT_EQ(out.action, FormulaOutcome::Store);
        // Compared with a tolerance of a few units in the last place, because 0.9 has no exact
        // binary form.
        EXPECT_DOUBLE_EQ(out.value.num, expected[k]) << quantities[k];
    }
}

TEST(FormulaProgram, SumWithABlankRelationValueAsksNothing) {
    Record r;
    // Not zero, so that a sum of 0 below can't have come from the host.
    r.aggregateResult = 1234.5;
    const FormulaProgram p =
        FormulaProgram::compile(u"=SUM(订单.金额, 客户 = 客户名称, )"_s, r.schema, K::Float, r.session);
    // Blanks alone count as no value for the relation, so the sum is 0 and the host is not asked.
    r.set(u"客户名称"_s, Value::text(u"  "_s));
    EXPECT_EQ(p.evaluate(r).value.num, 0);
    EXPECT_TRUE(r.requests.empty());

    // A blank inside the value must survive: the relation sent further down still reads 华强 电子.
    r.set(u"客户名称"_s, Value::text(u"华强 电子"_s));
    EXPECT_EQ(p.evaluate(r).value.num, 1234.5);
    ASSERT_EQ(r.requests.size(), 1u);
    EXPECT_EQ(int(r.requests[0].kind), int(AggregateKind::Sum));
    EXPECT_EQ(r.requests[0].moduleName, u"订单"_s);
    EXPECT_EQ(r.requests[0].displayLabel, u"金额"_s);
    EXPECT_EQ(r.requests[0].relation, u"客户=华强 电子"_s);
    EXPECT_EQ(r.requests[0].userFilter, QString());
}

TEST(FormulaProgram, AggregatesSendTheirRelationAndFilter) {
    Record r;
    r.aggregateResult = 3;
    r.set(u"客户名称"_s, Value::text(u"华强"_s));
    const FormulaOutcome out = r.run(
        u"=COUNT(订单, 客户 = 客户名称 | 件数 = 数量, (F005 = '已完成') and (F006 > 2))+MAX(订单.金额, , )"_s,
        K::Integer);
    // Both calls get the same answer from the host, so the total is 3+3 = 6.
    EXPECT_EQ(out.value.num, 6);
    ASSERT_EQ(r.requests.size(), 2u);
    // Calls run in the order they stand in the expression.
    EXPECT_EQ(int(r.requests[0].kind), int(AggregateKind::Count));
    EXPECT_EQ(r.requests[0].moduleName, u"订单"_s);
    // COUNT names a module without a column, so there is no label to send.
    EXPECT_EQ(r.requests[0].displayLabel, QString());
    // The left side of each pair stays a label, while the right side is replaced by the record's
    // value; 件数 gets the 4 set in the constructor.
    EXPECT_EQ(r.requests[0].relation, u"客户=华强|件数=4"_s);
    // The filter is the call's text with its blanks made single.
    EXPECT_EQ(r.requests[0].userFilter, u"( F005 = '已完成' ) and ( F006 > 2 )"_s);
    EXPECT_EQ(int(r.requests[1].kind), int(AggregateKind::Max));
    EXPECT_EQ(r.requests[1].relation, QString());
}

TEST(FormulaProgram, ABarInsideAValueCannotEndItsPairOrAddOne) {
    Record r;
    r.aggregateResult = 1;
    // Sent as it stands, this value would read as two pairs, 客户=华强 and 件数=4, and so change which
    // records are counted.
    r.set(u"客户名称"_s, Value::text(u"华强|件数=4"_s));
    r.run(u"=COUNT(订单, 客户 = 客户名称)"_s, K::Integer);
    ASSERT_EQ(r.requests.size(), 1u);
    // The bar inside the value is doubled, and SplitRelation turns the doubled bar back into a
    // single one.
    EXPECT_EQ(r.requests[0].relation, u"客户=华强||件数=4"_s);
    const auto pairs = SplitRelation(r.requests[0].relation);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].first, u"客户"_s);
    EXPECT_EQ(pairs[0].second, u"华强|件数=4"_s);

    QString relation;
    // The hard case is a value that ends in a bar. In the format above the pairs join to
    // A=x|||B==y: the first two bars are the value's own and the third separates. The second value
    // begins with "=", so a pair has to be split at its first equals sign.
    AppendRelationPair(relation, u"A", u"x|");
    AppendRelationPair(relation, u"B", u"=y");
    const auto two = SplitRelation(relation);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0], std::pair(u"A"_s, u"x|"_s));
    EXPECT_EQ(two[1], std::pair(u"B"_s, u"=y"_s));
    // Text without an equals sign comes back as one pair with an empty label instead of being
    // dropped.
    EXPECT_EQ(SplitRelation(u"nopair"), (std::vector{std::pair(QString(), u"nopair"_s)}));
}

TEST(FormulaProgram, AServerErrorPassesThroughUnchanged) {
    Record r;
    r.serverError = u"模板不存在: 订单"_s;
    try {
        // The Text target matters here: it stores the expression when evaluation fails, but a
        // server error must still reach the caller.
        r.run(u"=SUM(订单.金额, , )"_s, K::Text);
        FAIL();
    } catch (const EFormulaError&) {
        // This handler stands before the one for EKvoError because handlers are tried in order; an
        // EFormulaError that is also an EKvoError would otherwise pass unnoticed.
        FAIL() << "wrapped";
    } catch (const EKvoError& e) {
        EXPECT_EQ(e.message(), u"模板不存在: 订单"_s);
    }
}

TEST(FormulaProgram, PriorReadsThePreviousRecordAsAnAmount) {
    Record r;
    r.priorValue = 7.123456;
    // 7.123456 is rounded to 7.1235 before the multiplication, giving 14.2470; rounding afterwards
    // would give 14.2469.
    const FormulaOutcome out = r.run(u"=PRIOR(金额)*2"_s, K::Float);
    EXPECT_DOUBLE_EQ(out.value.num, 14.2470); // four decimals first
    // 金额 is Empty in the current record, so the amount has to come from the host's prior(), asked
    // for that column's index.
    EXPECT_EQ(r.priorColumn, r.schema.findColumn(u"金额"));
    // An unreadable value leaves the call in the expression, which then fails.
    r.priorReadable = false;
    EXPECT_EQ(r.run(u"=PRIOR(金额)*2"_s, K::Text).value.str, u"PRIOR(金额)*2"_s);
}

TEST(FormulaProgram, FormulasComputeNothingOutsideTheirLanguage) {
    // Whatever a formula names, only the evaluator's own table of functions is ever reached.
    Record r;
    for (const QString& f : {u"=Execute(\"x\")"_s, u"=GetObject(\"winmgmts:\")"_s, u"=Shell(\"calc\")"_s,
                             u"=Eval(\"1+1\")"_s, u"=window.open(\"x\")"_s}) {
        // A number target has no text to fall back on, so the unknown call has to surface as an
        // error.
        EXPECT_THROW(r.run(f, K::Integer), EFormulaError) << f.toStdString();
        // For a Text target the same formula is stored as plain text, and nothing in it is run.
        EXPECT_EQ(r.run(f, K::Text).action, FormulaOutcome::Store);
    }
}

TEST(SplitTokens, WordsSeparatorsAndBlanks) {
    // Blanks split words and are dropped, even between quotes, so "a b" yields two tokens that
    // each keep one quote. Operators stand alone, with <> coming apart into two tokens, but the
    // dot in 订单.金额 and the leading & of &今天 stay with their word.
    EXPECT_EQ(SplitTokens(u"订单.金额 + &今天*\"a b\"<>#2017-1-1#"),
              (QStringList{u"订单.金额"_s, u"+"_s, u"&今天"_s, u"*"_s, u"\"a"_s, u"b\""_s, u"<"_s, u">"_s,
                           u"#"_s, u"2017"_s, u"-"_s, u"1"_s, u"-"_s, u"1"_s, u"#"_s}));
    EXPECT_EQ(SplitTokens(u"5%折扣"), QStringList{u"5%折扣"_s});
    // The second argument makes the percent sign a separator; by default it belongs to the word.
    EXPECT_EQ(SplitTokens(u"5%折扣", true), (QStringList{u"5"_s, u"%"_s, u"折扣"_s}));
    EXPECT_EQ(SplitTokens(u"{a}~b:c'd"), QStringList{u"{a}~b:c'd"_s});
    // A tab separates too, but unlike a blank it is returned as a token of its own.
    EXPECT_EQ(SplitTokens(u"a\tb"), (QStringList{u"a"_s, u"\t"_s, u"b"_s}));
}

// A renamed module is renamed where the calls name it, and nowhere else: not a column label that
// begins with its name, not another module whose name begins with it, not a text.
TEST(RenameFormulaModule, RenamesTheModuleTheCallsNameAndNothingElse) {
    // Function names match in either case, and the blanks around the module name are preserved.
    // ACOUNT must not be taken for COUNT, and an unfinished "=COUNT(" comes back unchanged.
    const struct {
        const char16_t* formula;
        const char16_t* renamed;
    } cases[] = {
        {u"=COUNT(客户回访, 客户名称 = 客户名称, )+1", u"=COUNT(回访X, 客户名称 = 客户名称, )+1"},
        {u"=count( 客户回访 )", u"=count( 回访X )"},
        {u"=SUM(客户回访.金额, 客户 = 客户名称, )-Max(客户回访 .金额,,)",
         u"=SUM(回访X.金额, 客户 = 客户名称, )-Max(回访X .金额,,)"},
        {u"=IIF(COUNT(客户回访,,)>0, SUM(客户回访.金额,,), 0)",
         u"=IIF(COUNT(回访X,,)>0, SUM(回访X.金额,,), 0)"},
        // Another module, a column and a text that only look alike stay.
        {u"=COUNT(客户回访记录,,)+SUM(客户回访记录.金额,,)",
         u"=COUNT(客户回访记录,,)+SUM(客户回访记录.金额,,)"},
        {u"=客户回访.金额+\"客户回访\"", u"=客户回访.金额+\"客户回访\""},
        {u"=ACOUNT(客户回访)+SUM(金额)", u"=ACOUNT(客户回访)+SUM(金额)"},
        {u"=COUNT(", u"=COUNT("},
    };
    // EXPECT_EQ does not stop the loop, so one run reports all the rows that fail, each with its
    // formula.
    for (const auto& c : cases)
        EXPECT_EQ(RenameFormulaModule(c.formula, u"客户回访", u"回访X"), QString::fromUtf16(c.renamed))
            << QString::fromUtf16(c.formula).toStdString();
}

} // namespace
