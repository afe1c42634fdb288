/*
 * Runs expressions through Expression::compile and evaluate and checks the kind and text of the
 * result, or the exact message raised. One table drives a parameterised test, with the clock
 * frozen so that Date and Now have known answers. The later tests build an expression from parts
 * instead of a single string, mixing literal text with operands that a host object supplies during
 * evaluation. Compiling and evaluating are separate steps: compile reports broken text through
 * valid(), and the error is thrown once such an expression is evaluated.
 */
#include "platform/script/Expression.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::StringLiterals;
using namespace kvo::script;

namespace {

// The clock stands still at 2017-05-06 10:20:30 (a Saturday).
class FixedClock : public ClockHost {
public:
    double today() override { return DaysFromDate(QDate(2017, 5, 6)); }
    // Unlike today(), this keeps the time of day, which the DatePart rows for "h", "n" and "s"
    // read back as 10, 20 and 30.
    double now() override { return DaysFromDateTime(QDateTime(QDate(2017, 5, 6), QTime(10, 20, 30))); }
};

// Empty can mark an expected error because no row expects an Empty result.
struct Case {
    const char16_t* expr;
    ValueKind kind;
    const char16_t* text; // ToText of the result, or the engine's message when kind is Empty
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case. A
// failing row is then shown by its expression instead of raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << QString::fromUtf16(c.expr).toStdString();
}

class ExpressionTable : public testing::TestWithParam<Case> {};

constexpr ValueKind N = ValueKind::Number, S = ValueKind::String, B = ValueKind::Boolean, D = ValueKind::Date,
                    Err = ValueKind::Empty;

// Minus binds looser than ^, so -2^2 is -(2^2) = -4, while ^ groups from the left: 2^3^2 is 8^2 =
// 64. Integer division cuts toward zero, so -7\2 gives -3. True counts as -1, hence True+1 = 0. A
// text that reads as a number compares as one ("10"=10), but "x" ranks above 5. Weeks start on
// Sunday by default, so 2017-01-08 opens week 2; with Monday weeks and a four-day first week,
// 2017-01-01 still falls in week 52 of the year before.
const Case Cases[] = {
    // arithmetic and precedence
    {u"1+2*3", N, u"7"},
    {u"(1+2)*3", N, u"9"},
    {u"7/2", N, u"3.5"},
    {u"7\\2", N, u"3"},
    {u"-7\\2", N, u"-3"},
    {u"2^10", N, u"1024"},
    {u"-2^2", N, u"-4"},
    {u"2^-1", N, u"0.5"},
    {u"2^3^2", N, u"64"},
    {u"(7)MOD(3)", N, u"1"},
    {u"(-7)MOD(3)", N, u"-1"},
    {u"(7.5)MOD(2)", N, u"0"}, // operands rounded half to even: 8 Mod 2
    {u"(8.5)MOD(3)", N, u"2"}, // 8 Mod 3
    {u"1+2 Mod 2", N, u"1"},   // Mod binds tighter than +
    {u"10-2-3", N, u"5"},
    {u".5+1.", N, u"1.5"},
    {u"1.5E3", N, u"1500"},
    {u"1E+2*2", N, u"200"},
    // texts and their coercions
    {u"\"a\"+\"b\"", S, u"ab"},
    {u"\"12\"*2", N, u"24"},
    {u"\"12\"+1", N, u"13"},
    {u"\" 2.5 \"-1", N, u"1.5"},
    {u"\"a\"&1", S, u"a1"},
    {u"1&2", S, u"12"},
    {u"\"say \"\"hi\"\"\"", S, u"say \"hi\""},
    {u"0.1+0.2&\"\"", S, u"0.3"},
    {u"1/3&\"\"", S, u"0.333333333333333"},
    // comparisons
    {u"1<2", B, u"True"},
    {u"2<=1", B, u"False"},
    {u"1<>1", B, u"False"},
    {u"\"b\">\"a\"", B, u"True"},
    {u"\"B\"=\"b\"", B, u"False"},
    {u"\"10\"=10", B, u"True"},
    {u"\"x\">5", B, u"True"},
    {u"#2017-01-02#>#2017-01-01#", B, u"True"},
    {u"#2017-01-02#=\"2017-1-2\"", B, u"True"},
    // Booleans and the logical operators
    {u"True", B, u"True"},
    {u"Not(1=1)", B, u"False"},
    {u"Not 1=2", B, u"True"},
    {u"(1=1)And(2=2)", B, u"True"},
    {u"(1=2)Or(2=2)", B, u"True"},
    {u"(1=1)Xor(2=2)", B, u"False"},
    {u"(1=2)Imp(1=1)", B, u"True"},
    {u"(1=1)Eqv(2=2)", B, u"True"},
    {u"(6)And(3)", N, u"2"},
    {u"Not 0", N, u"-1"},
    {u"True+1", N, u"0"},
    {u"\"true\"And(1=1)", B, u"True"},
    // dates
    {u"#2017-01-31#+1", D, u"2017-2-1"},
    {u"1+#2017-01-31#", D, u"2017-2-1"},
    {u"#2017-03-01#-#2017-02-01#", N, u"28"},
    {u"#2017-03-01#-1", D, u"2017-2-28"},
    {u"#3/1/2017#", D, u"2017-3-1"},
    {u"#2017/3/1 14:05#", D, u"2017-3-1 14:05:00"},
    {u"#2:05 PM#", D, u"14:05:00"},
    {u"#2017年3月1日#", D, u"2017-3-1"},
    {u"Date", D, u"2017-5-6"},
    {u"Date()+1", D, u"2017-5-7"},
    {u"Now", D, u"2017-5-6 10:20:30"},
    {u"DatePart(\"yyyy\",#2017-05-06#)", N, u"2017"},
    {u"DatePart(\"q\",#2017-05-06#)", N, u"2"},
    {u"DatePart(\"m\",#2017-05-06#)", N, u"5"},
    {u"DatePart(\"d\",#2017-05-06#)", N, u"6"},
    {u"DatePart(\"y\",#2017-05-06#)", N, u"126"},
    {u"DatePart(\"w\",#2017-05-06#)", N, u"7"},
    {u"DatePart(\"ww\",#2017-01-01#)", N, u"1"},
    {u"DatePart(\"ww\",#2017-01-07#)", N, u"1"},
    {u"DatePart(\"ww\",#2017-01-08#)", N, u"2"},
    {u"DatePart(\"ww\",#2017-12-31#)", N, u"53"},
    {u"DatePart(\"ww\",#2017-01-01#,2,2)", N, u"52"}, // Monday weeks, four-day first week
    {u"DatePart(\"ww\",#2017-01-02#,2,2)", N, u"1"},
    {u"DatePart(\"h\",Now)", N, u"10"},
    {u"DatePart(\"n\",Now)", N, u"20"},
    {u"DatePart(\"s\",Now)", N, u"30"},
    {u"DatePart(\"M\",\"2017-8-9\")", N, u"8"},
    // the engine's errors
    {u"1/0", Err, u"被零除"},
    {u"0/0", Err, u"溢出"},
    {u"(1)MOD(0)", Err, u"被零除"},
    {u"10^400", Err, u"溢出"},
    {u"(2147483648)MOD(2)", Err, u"溢出"},
    {u"(-8)^(1/3)", Err, u"无效的过程调用或参数"},
    {u"\"a\"*2", Err, u"类型不匹配"},
    {u"\"a\"-\"b\"", Err, u"类型不匹配"},
    {u"DatePart(\"x\",Date)", Err, u"无效的过程调用或参数: 'DatePart'"},
    {u"DatePart(\"d\")", Err, u"无效的过程调用或参数: 'DatePart'"},
    {u"DatePart(\"d\",\"tomorrow\")", Err, u"类型不匹配"},
    {u"abc", Err, u"变量未定义: 'abc'"},
    {u"单价", Err, u"变量未定义: '单价'"},
    {u"CreateObject(\"WScript.Shell\")", Err, u"类型不匹配: 'CreateObject'"},
    {u"Eval(\"1\")", Err, u"类型不匹配: 'Eval'"},
    {u"1+", Err, u"语法错误"},
    {u"(1", Err, u"语法错误"},
    {u"1)", Err, u"语法错误"},
    {u"", Err, u"语法错误"},
    {u"\"abc", Err, u"语法错误"},
    {u"#2017-13-01#", Err, u"语法错误"},
    {u"##", Err, u"语法错误"},
    {u"7MOD2", Err, u"语法错误"},
    {u"1 2", Err, u"语法错误"},
    {u"a.b", Err, u"语法错误"},
    {u"x=1:y=2", Err, u"语法错误"},
    {u"1 ' comment", Err, u"语法错误"},
    {u"[x]", Err, u"语法错误"},
};

TEST_P(ExpressionTable, EvaluatesOrRaisesTheEngineMessage) {
    const Case& c = GetParam();
    FixedClock clock;
    // Compiling stands outside the try block, so even a row with broken text must get through
    // compile without an exception; its message is expected from evaluate.
    const Expression e = Expression::compile(QString::fromUtf16(c.expr));
    Value v;
    if (c.kind == Err) {
        try {
            e.evaluate(clock, v);
            // Reached when evaluate returns normally. The unexpected result is printed to show
            // what the expression was taken to mean.
            FAIL() << "no error; result " << ToText(v).toStdString();
        } catch (const EScriptError& err) {
            EXPECT_EQ(err.message(), QString::fromUtf16(c.text));
        }
        // Error rows end here. Going on would demand a valid expression and evaluate it a second
        // time, outside the try block.
        return;
    }
    // A fatal check, because evaluating an invalid expression throws and would hide the plainer
    // failure.
    ASSERT_TRUE(e.valid());
    e.evaluate(clock, v);
    EXPECT_EQ(int(v.kind), int(c.kind));
    EXPECT_EQ(ToText(v), QString::fromUtf16(c.text));
}

// With GoogleTest's default naming a row is known by its index, so inserting a row in the middle
// renames the tests after it.
INSTANTIATE_TEST_SUITE_P(Engine, ExpressionTable, testing::ValuesIn(Cases));

// Operands the host supplies, where the formula had text.
class Operands : public FixedClock, public OperandHost {
public:
    // Slot 0 is a plain number, slot 1 an Empty value as from a blank field, and any other slot a
    // text with a quote inside.
    void column(int slot, Value& out) override {
        if (slot == 0)
            out = Value::number(2.5);
        else if (slot == 1)
            out = Value();
        else
            out = Value::text(u"A\"B"_s);
    }
    // Returns its own index as the value and counts the call, so a test can tell whether an
    // operand was evaluated at all.
    void operand(int index, Value& out) override {
        ++calls;
        out = Value::number(index);
    }
    int calls = 0;
};

std::vector<ExprPart> parts(std::initializer_list<ExprPart> list) {
    return list;
}
ExprPart text(const char16_t* t) {
    ExprPart p;
    p.text = QString::fromUtf16(t);
    return p;
}
// Builds a part that stands for a column. The shape follows from the class: Number and Date have
// their own, and any other class is treated as quoted text.
ExprPart col(int slot, ValueClass cls) {
    ExprPart p;
    p.operand = slot;
    p.column = true;
    p.valueClass = cls;
    p.shape = cls == ValueClass::Number ? OperandShape::Number
              : cls == ValueClass::Date ? OperandShape::Date
                                        : OperandShape::Quoted;
    return p;
}

TEST(Expression, ColumnsEnterAsValuesWithTheirEmptyDefaults) {
    Operands host;
    Value v;
    // The same object is passed twice, first as the clock and then as the source of operands. Slot
    // 0 gives 2.5*4 = 10.
    Expression::compile(parts({col(0, ValueClass::Number), text(u"*4")})).evaluate(host, v, &host);
    EXPECT_EQ(v.num, 10);
    // The Empty value of slot 1 counts as 0 in a Number column, so 0+1 = 1.
    Expression::compile(parts({col(1, ValueClass::Number), text(u"+1")})).evaluate(host, v, &host);
    EXPECT_EQ(v.num, 1);
    // In a Date column the same Empty value becomes the default date 1900-12-31.
    Expression::compile(parts({col(1, ValueClass::Date)})).evaluate(host, v, &host);
    EXPECT_EQ(ToText(v), u"1900-12-31"_s);
    // A quote inside a text value stays part of the value.
    Expression::compile(parts({col(2, ValueClass::Text), text(u"&\"x\"")})).evaluate(host, v, &host);
    EXPECT_EQ(v.str, u"A\"Bx"_s);
}

TEST(Expression, ANumberGluedToAWordIsBrokenText) {
    // Blanks are dropped before the engine sees the text: "单价 MOD 3" reads "2.5MOD3".
    EXPECT_FALSE(Expression::compile(parts({col(0, ValueClass::Number), text(u"MOD3")})).valid());
    EXPECT_FALSE(Expression::compile(parts({text(u"(7)MOD"), col(0, ValueClass::Number)})).valid());
    // Joined as text, "1" and 2.5 would read as 12.5, a well-formed number, so the clash has to be
    // caught at the border between the parts.
    EXPECT_FALSE(Expression::compile(parts({text(u"1"), col(0, ValueClass::Number)})).valid());
    // In parentheses the operator stands apart; quoted and dated values delimit themselves.
    Operands host;
    Value v;
    Expression::compile(parts({text(u"("), col(0, ValueClass::Number), text(u")MOD(3)")}))
        .evaluate(host, v, &host);
    EXPECT_EQ(v.num, 2); // 2.5 rounds to 2
    EXPECT_TRUE(Expression::compile(parts({col(2, ValueClass::Text), text(u"Or\"x\"")})).valid());
}

TEST(Expression, UnknownCallsAreNeverRun) {
    Operands host;
    Value v;
    // The argument (an operand that would count its calls) is not evaluated either.
    std::vector<ExprPart> ps = parts({text(u"Shell(")});
    // The column flag keeps its default here, unlike in col(), so this operand is meant for
    // operand(), which does the counting.
    ExprPart op;
    op.operand = 7;
    ps.push_back(op);
    ps.push_back(text(u")"));
    const Expression e = Expression::compile(ps);
    EXPECT_THROW(e.evaluate(host, v, &host), EScriptError);
    EXPECT_EQ(host.calls, 0);
}

// Exhausting the stack would end the whole test process, so very deep input has to come back as an
// invalid expression.
TEST(Expression, DeepNestingIsASyntaxErrorNotACrash) {
    const QString deep = QString(5000, u'(') + u"1"_s + QString(5000, u')');
    EXPECT_FALSE(Expression::compile(deep).valid());
    // Signs nest without any parentheses, so a limit on parentheses alone would not cover this
    // text.
    const QString minus = QString(5000, u'-') + u"1"_s;
    EXPECT_FALSE(Expression::compile(minus).valid());
}

} // namespace
