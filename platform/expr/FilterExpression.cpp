/*
 * Parses a filter text into a tree of Node and then either tests rows against it or writes it as
 * SQL with parameters. Parser builds the tree from ExprLexer tokens; Binder later walks it to
 * resolve fields, check kinds and store converted literals and compiled patterns in the nodes.
 * matches() needs that bind and runs Evaluator with three-valued logic, so a compare with a null
 * is unknown rather than false. toSql() and equalitiesOn() work with or without a bind:
 * Evaluator::Sql uses the bound kinds when they exist and otherwise judges by the node types.
 */
#include "platform/expr/FilterExpression.h"

#include "platform/base/Errors.h"
#include "platform/expr/ExprDates.h"
#include "platform/expr/ExprLexer.h"
#include "platform/expr/ExprValues.h"
#include "platform/expr/LikePattern.h"

#include <QStringList>

#include <algorithm>
#include <climits>
#include <unordered_map>

using namespace Qt::StringLiterals;

namespace kvo::expr {

// The node's kinds belong to Node (declared in the header), so they share its linkage.
enum class NodeType : uint8_t { And, Or, Not, Compare, Like, IsNull, Field, Literal, Function };
enum class Func : uint8_t { Month, Day, Year, Upper, Lower, DateDiff, GetDate };
enum class DatePart : uint8_t { Day, Month, Year };
enum class LiteralKind : uint8_t { String, Number, Boolean };

namespace {

// Longer chains of and/or become balanced groups in SQL, as SQLite bounds expression depth.
constexpr size_t SqlChainGroup = 16;

const QString FilterTitle = u"过滤条件错误"_s;

// Nodes keep a character position and not an offset, so this can build the same message as
// ExprLexer::fail() when the lexer and the text are gone.
[[noreturn]] void failAt(qsizetype charPos, const QString& what) {
    throw EDatabaseError(u"%1（第 %2 个字符）：%3"_s.arg(FilterTitle).arg(charPos).arg(what));
}

} // namespace

// One struct serves all node types, and some members have a second use: name also holds a
// function's name, and value the time of a GetDate. Kids are in text order, which the order of SQL
// parameters relies on. A node stays at one heap address, so its value can go on viewing its own
// text.
struct Node {
    NodeType type = NodeType::Literal;
    qsizetype pos = 1; // 1-based character position in the filter text
    std::vector<std::unique_ptr<Node>> kids;
    CompareOp op = CompareOp::Eq;
    bool negated = false; // Not Like, Is Not Null

    // Field
    QString name;
    // The number of this name among the distinct names of the filter, given while parsing. index
    // is the resolver's number for the same field.
    int slot = -1;
    int index = -1; // resolved by bind; for Like also the plain field on its left

    // Literal (value views text, which never changes after parsing)
    LiteralKind literal = LiteralKind::String;
    QString text;
    Value value;

    // Function
    Func func = Func::Month;
    DatePart part = DatePart::Day;

    // Set by bind: the kind the node yields (Null when unknown), literals converted to the
    // kind they are compared with, the compiled pattern of a Like.
    ValueKind kind = ValueKind::Null;
    // Both arrays go by the side of a Compare, 0 for left and 1 for right. conv[side] counts only
    // while converted[side] is true.
    bool converted[2] = {false, false};
    Value conv[2];
    std::unique_ptr<LikePattern> like;

    // Root only.
    int slotCount = 0;
    bool bound = false;
};

namespace {

std::unique_ptr<Node> makeNode(NodeType type, qsizetype pos) {
    auto n = std::make_unique<Node>();
    n->type = type;
    n->pos = pos;
    return n;
}

// isKeyword() is false for a bracketed name, so [and] or [like] can still name a field.
bool isReserved(const Token& t) {
    static const char16_t* const words[] = {u"and", u"or", u"not", u"like", u"is"};
    for (const char16_t* w : words) {
        if (t.isKeyword(QStringView(w))) return true;
    }
    return false;
}

// Recursive descent with one method for each level of binding, from parseOr() down to
// parseOperand(). A reference from m_lex.peek() follows the lexer's current token, so kinds, texts
// and positions have to be read from it before take().
class Parser {
public:
    Parser(QStringView text, const FilterLimits& limits) : m_lex(text, FilterTitle), m_limits(limits) {}

    // parseOr() stops at the first token it cannot use, so a token other than End here is an
    // error. A leftover ")" gets its own message. slotCount is read last, when m_slots is
    // complete.
    std::unique_ptr<Node> parseAll() {
        auto root = parseOr();
        const Token& t = m_lex.peek();
        if (t.kind == TokenKind::RParen) fail(t, u"多余的右括号"_s);
        if (t.kind != TokenKind::End) fail(t, u"缺少 and 或 or，此处为%1"_s.arg(m_lex.describe(t)));
        root->slotCount = int(m_slots.size());
        return root;
    }

private:
    static qsizetype charPos(const Token& t) { return t.charPos; }
    [[noreturn]] void fail(const Token& t, const QString& what) const { m_lex.fail(t.pos, what); }

    // Bounds the recursion here and so in the later walks of the tree. parseNot() and
    // parseOperand() each take a level while they run: "a = 1" needs 2, and a pair of parentheses
    // around it makes 3.
    struct DepthGuard {
        explicit DepthGuard(Parser& p, const Token& t) : parser(p) {
            if (++parser.m_depth > parser.m_limits.maxDepth)
                parser.fail(t, u"条件嵌套过深，最多 %1 层"_s.arg(parser.m_limits.maxDepth));
        }
        ~DepthGuard() { --parser.m_depth; }
        Parser& parser;
    };

    void expectRParen(const QString& what = u"缺少右括号"_s) {
        if (m_lex.peek().kind != TokenKind::RParen) fail(m_lex.peek(), what);
        m_lex.take();
    }

    std::unique_ptr<Node> parseOr() { return parseChain(u"or", NodeType::Or); }
    std::unique_ptr<Node> parseAnd() { return parseChain(u"and", NodeType::And); }

    // Reads operands of the next tighter level, so "and" binds before "or": "a=1 or b=2 and c=3"
    // gives Or(a=1, And(b=2, c=3)). A single operand is returned without a chain node. A longer
    // chain is one node with many kids, so its length adds no depth.
    std::unique_ptr<Node> parseChain(const char16_t* keyword, NodeType type) {
        auto first = type == NodeType::Or ? parseAnd() : parseNot();
        if (!m_lex.peek().isKeyword(QStringView(keyword))) return first;
        auto n = makeNode(type, first->pos);
        n->kids.push_back(std::move(first));
        while (m_lex.peek().isKeyword(QStringView(keyword))) {
            m_lex.take();
            n->kids.push_back(type == NodeType::Or ? parseAnd() : parseNot());
        }
        return n;
    }

    // "not" takes just the next condition: "not a=1 and b=2" is And(Not(a=1), b=2). Parentheses
    // leave no node of their own; the inner tree is passed up as it is.
    std::unique_ptr<Node> parseNot() {
        const Token& t = m_lex.peek();
        DepthGuard guard(*this, t);
        if (t.isKeyword(u"not")) {
            auto n = makeNode(NodeType::Not, charPos(t));
            m_lex.take();
            n->kids.push_back(parseNot());
            return n;
        }
        if (t.kind == TokenKind::LParen) {
            m_lex.take();
            auto inner = parseOr();
            expectRParen();
            return inner;
        }
        return parsePredicate();
    }

    // Reads one operand, then chooses the kind of condition by the token after it. The new node
    // takes the position of its left operand. The count of terms runs over the whole text and is
    // off when maxTerms is 0 or less.
    std::unique_ptr<Node> parsePredicate() {
        if (m_limits.maxTerms > 0 && ++m_terms > m_limits.maxTerms)
            fail(m_lex.peek(), u"条件太多，最多 %1 个"_s.arg(m_limits.maxTerms));
        auto left = parseOperand();
        const Token& t = m_lex.peek();
        if (t.kind == TokenKind::Compare) {
            auto n = makeNode(NodeType::Compare, left->pos);
            n->op = t.op;
            m_lex.take();
            n->kids.push_back(std::move(left));
            n->kids.push_back(parseOperand());
            return n;
        }
        // After an operand, "not" can only begin "Not Like"; a leading "not" has been taken by
        // parseNot().
        if (t.isKeyword(u"like") || t.isKeyword(u"not")) {
            auto n = makeNode(NodeType::Like, left->pos);
            if (t.isKeyword(u"not")) {
                m_lex.take();
                if (!m_lex.peek().isKeyword(u"like")) fail(m_lex.peek(), u"缺少 Like"_s);
                n->negated = true;
            }
            m_lex.take();
            n->kids.push_back(std::move(left));
            n->kids.push_back(parseOperand());
            return n;
        }
        if (t.isKeyword(u"is")) {
            auto n = makeNode(NodeType::IsNull, left->pos);
            m_lex.take();
            if (m_lex.peek().isKeyword(u"not")) {
                m_lex.take();
                n->negated = true;
            }
            if (!m_lex.peek().isKeyword(u"null")) fail(m_lex.peek(), u"缺少 Null"_s);
            m_lex.take();
            n->kids.push_back(std::move(left));
            return n;
        }
        if (t.kind == TokenKind::End) fail(t, u"缺少比较运算符"_s);
        fail(t, u"缺少比较运算符，此处为%1"_s.arg(m_lex.describe(t)));
    }

    // Names come last because they split further: reserved words and Null fail, true and false are
    // literals, a plain name before "(" is a function, and the rest are fields. An opening
    // parenthesis is no operand, so grouping works for conditions only.
    std::unique_ptr<Node> parseOperand() {
        const Token& t = m_lex.peek();
        DepthGuard guard(*this, t);
        switch (t.kind) {
        case TokenKind::String: {
            auto n = makeNode(NodeType::Literal, charPos(t));
            n->literal = LiteralKind::String;
            n->text = m_lex.take().text;
            // text must be in place first: value views the node's own string, and the token it
            // came from ends with the statement above.
            n->value = Value::fromText(n->text);
            return n;
        }
        case TokenKind::Number:
            return numberLiteral(false, charPos(t));
        case TokenKind::Minus: {
            // The literal gets the position of its minus sign, while a malformed number is
            // reported at its digits.
            const qsizetype pos = charPos(t);
            m_lex.take();
            if (m_lex.peek().kind != TokenKind::Number) fail(m_lex.peek(), u"负号后缺少数值"_s);
            return numberLiteral(true, pos);
        }
        case TokenKind::Name:
            break;
        case TokenKind::End:
            fail(t, u"缺少字段名或值"_s);
        default:
            fail(t, u"缺少字段名或值，此处为%1"_s.arg(m_lex.describe(t)));
        }
        if (isReserved(t)) fail(t, u"缺少字段名或值，此处为%1"_s.arg(m_lex.describe(t)));
        if (t.isKeyword(u"null")) fail(t, u"与 Null 比较请用 Is Null 或 Is Not Null"_s);
        if (t.isKeyword(u"true") || t.isKeyword(u"false")) {
            auto n = makeNode(NodeType::Literal, charPos(t));
            n->literal = LiteralKind::Boolean;
            n->value = Value::fromBool(t.isKeyword(u"true"));
            n->text = m_lex.take().text;
            return n;
        }
        const qsizetype pos = charPos(t);
        Token nameToken = m_lex.take();
        // A bracketed name is a field even before "(", so "[Month](x)" is not a call.
        if (!nameToken.bracketed && m_lex.peek().kind == TokenKind::LParen) return function(nameToken, pos);
        auto n = makeNode(NodeType::Field, pos);
        n->name = nameToken.bracketed ? nameToken.text.trimmed() : nameToken.text;
        n->slot = slotFor(n->name);
        return n;
    }

    // The sign is joined to the text before parsing, so text and value agree: a taken minus
    // followed by 12 gives "-12". The current token must be the number.
    std::unique_ptr<Node> numberLiteral(bool negative, qsizetype pos) {
        Token t = m_lex.take();
        auto n = makeNode(NodeType::Literal, pos);
        n->literal = LiteralKind::Number;
        n->text = negative ? QLatin1Char('-') + t.text : t.text;
        if (!ParseNumberText(n->text, n->value)) fail(t, u"数值格式错误“%1”"_s.arg(t.text.left(20)));
        return n;
    }

    // Called with the name taken and "(" as the current token. The table's spelling replaces the
    // one in the text, so messages show Month for MONTH. The number of arguments is settled here,
    // and later code indexes kids without testing: none for GetDate, two for DateDiff, one for the
    // others.
    std::unique_ptr<Node> function(const Token& nameToken, qsizetype pos) {
        static const struct {
            const char16_t* name;
            Func func;
        } known[] = {{u"Month", Func::Month},    {u"Day", Func::Day},     {u"Year", Func::Year},
                     {u"Upper", Func::Upper},    {u"Lower", Func::Lower}, {u"DateDiff", Func::DateDiff},
                     {u"GetDate", Func::GetDate}};
        auto n = makeNode(NodeType::Function, pos);
        bool found = false;
        for (const auto& k : known) {
            if (nameToken.text.compare(QStringView(k.name), Qt::CaseInsensitive) == 0) {
                n->func = k.func;
                n->name = QString::fromUtf16(k.name);
                found = true;
            }
        }
        if (!found) fail(nameToken, u"不支持的函数“%1”"_s.arg(nameToken.text.left(20)));
        m_lex.take(); // (
        if (n->func == Func::GetDate) {
            expectRParen(u"函数 GetDate 没有参数，缺少右括号"_s);
            return n;
        }
        if (n->func == Func::DateDiff) {
            // A bare word in this place is a date part and not a field, so it takes no slot. p
            // refers to the lexer's token and is used up before take().
            const Token& p = m_lex.peek();
            if (p.kind != TokenKind::Name || p.bracketed)
                fail(p, u"函数 DateDiff 缺少日期部分（d、m 或 yy）"_s);
            const QString part = p.text.toLower();
            if (part == u"d" || part == u"dd" || part == u"day")
                n->part = DatePart::Day;
            else if (part == u"m" || part == u"mm" || part == u"month")
                n->part = DatePart::Month;
            else if (part == u"yy" || part == u"yyyy" || part == u"year")
                n->part = DatePart::Year;
            else
                fail(p, u"不支持的日期部分“%1”"_s.arg(p.text.left(20)));
            m_lex.take();
            // kids[0] becomes the start and kids[1] the end; the result counts from the first to
            // the second.
            for (int i = 0; i < 2; ++i) {
                if (m_lex.peek().kind != TokenKind::Comma)
                    fail(m_lex.peek(), u"函数 DateDiff 需要 3 个参数"_s);
                m_lex.take();
                n->kids.push_back(parseOperand());
            }
            expectRParen(u"函数 DateDiff 需要 3 个参数，缺少右括号"_s);
            return n;
        }
        n->kids.push_back(parseOperand());
        if (m_lex.peek().kind == TokenKind::Comma)
            fail(m_lex.peek(), u"函数 %1 只有 1 个参数"_s.arg(n->name));
        expectRParen();
        return n;
    }

    // try_emplace() keeps an existing entry, and the size passed in is taken before the insert.
    // State, Amount and STATE thus get slots 0, 1 and 0.
    int slotFor(const QString& name) {
        const auto [it, added] = m_slots.try_emplace(name.toCaseFolded(), int(m_slots.size()));
        return it->second;
    }

    ExprLexer m_lex;
    FilterLimits m_limits;
    int m_depth = 0;
    int m_terms = 0;
    std::unordered_map<QString, int> m_slots; // case-folded name -> slot
};

// ---- binding ----------------------------------------------------------------------------

QString quoteShort(const QString& s) {
    return u"“%1”"_s.arg(s.left(30));
}

// Walks the tree once, stores what a row test needs and returns each node's kind to its parent.
// Kind Null means unknown; the checks let it through, and the row's value decides later. Binding
// again with other fields replaces the earlier results.
class Binder {
public:
    Binder(const FieldResolver& fields, std::vector<int>& bound) : m_fields(fields), m_bound(bound) {}

    ValueKind bind(Node& n) {
        switch (n.type) {
        case NodeType::And:
        case NodeType::Or:
        case NodeType::Not:
            for (auto& k : n.kids)
                bind(*k);
            return n.kind = ValueKind::Boolean;
        case NodeType::IsNull:
            bind(*n.kids[0]);
            return n.kind = ValueKind::Boolean;
        case NodeType::Field: {
            // The full name is tried first. If the resolver does not know PayO2OIndent.State, the
            // part after the last point, State, is tried.
            int idx = m_fields.fieldIndex(n.name);
            const qsizetype dot = n.name.lastIndexOf(u'.');
            if (idx < 0 && dot >= 0) idx = m_fields.fieldIndex(QStringView(n.name).mid(dot + 1));
            if (idx < 0) failAt(n.pos, u"字段%1不存在"_s.arg(quoteShort(n.name)));
            n.index = idx;
            if (n.slot >= 0 && size_t(n.slot) < m_bound.size()) m_bound[size_t(n.slot)] = idx;
            return n.kind = m_fields.fieldKind(idx);
        }
        case NodeType::Literal:
            return n.kind = n.literal == LiteralKind::String ? ValueKind::String : n.value.kind;
        case NodeType::Function:
            return bindFunction(n);
        case NodeType::Compare:
            return bindCompare(n);
        case NodeType::Like: {
            Node& left = *n.kids[0];
            Node& right = *n.kids[1];
            const ValueKind k = bind(left);
            if (k != ValueKind::String && k != ValueKind::Null) failAt(left.pos, u"Like 只能用于文本"_s);
            bind(right);
            n.like.reset();
            // A literal pattern is compiled once for all rows; another pattern is worked out for
            // each row in testOther(). index then marks a plain field on the left, which lets
            // test() ask the row for its text directly.
            if (right.type == NodeType::Literal) n.like = std::make_unique<LikePattern>(right.text);
            n.index = left.type == NodeType::Field ? left.index : -1;
            return n.kind = ValueKind::Boolean;
        }
        }
        return ValueKind::Null;
    }

private:
    ValueKind bindFunction(Node& n) {
        switch (n.func) {
        case Func::GetDate:
            // The clock is read at bind, so a run over many rows compares with one moment. Binding
            // again refreshes it.
            n.value =
                Value::fromTemporal(ValueKind::DateTime, TemporalFromDateTime(QDateTime::currentDateTime()));
            return n.kind = ValueKind::DateTime;
        case Func::Upper:
        case Func::Lower: {
            const ValueKind k = bind(*n.kids[0]);
            if (k != ValueKind::String && k != ValueKind::Null)
                failAt(n.kids[0]->pos, u"函数 %1 需要文本"_s.arg(n.name));
            return n.kind = ValueKind::String;
        }
        case Func::Month:
        case Func::Day:
        case Func::Year:
        case Func::DateDiff:
            for (auto& arg : n.kids) {
                const ValueKind k = bind(*arg);
                if (!IsTemporal(k) && k != ValueKind::String && k != ValueKind::Null)
                    failAt(arg->pos, u"函数 %1 需要日期"_s.arg(n.name));
                // A date text that cannot be read fails here with its position, instead of giving
                // an unknown result row after row.
                if (arg->type == NodeType::Literal) {
                    ValueKind tk;
                    int64_t ms = 0;
                    if (!ParseTemporalText(arg->text, tk, ms))
                        failAt(arg->pos, u"%1不是有效的日期"_s.arg(quoteShort(arg->text)));
                }
            }
            return n.kind = ValueKind::Integer;
        }
        return ValueKind::Null;
    }

    // Converts a literal once to the kind of the other side, so that rows need no parsing for it.
    // Two literals stay as written, and so do two sides without a literal; compare() settles those
    // per row. converted is cleared first, since an earlier bind may have set it.
    ValueKind bindCompare(Node& n) {
        const ValueKind kinds[2] = {bind(*n.kids[0]), bind(*n.kids[1])};
        for (int side = 0; side < 2; ++side) {
            n.converted[side] = false;
            const Node& lit = *n.kids[side];
            const Node& other = *n.kids[1 - side];
            if (lit.type != NodeType::Literal || other.type == NodeType::Literal) continue;
            const ValueKind target = kinds[1 - side];
            if (convertLiteral(lit, target, n.conv[side])) n.converted[side] = true;
        }
        return n.kind = ValueKind::Boolean;
    }

    // The literal read as the kind it is compared with; false to keep it as written.
    static bool convertLiteral(const Node& lit, ValueKind target, Value& out) {
        if (IsTemporal(target)) {
            // Number and boolean literals stop here; a date is accepted only as quoted text.
            if (lit.literal != LiteralKind::String)
                failAt(lit.pos, u"日期只能与日期比较，%1不是日期"_s.arg(quoteShort(lit.text)));
            ValueKind k;
            int64_t ms = 0;
            if (!ParseTemporalText(lit.text, k, ms))
                failAt(lit.pos, u"%1不是有效的日期"_s.arg(quoteShort(lit.text)));
            // Keeps the kind found in the text and not the target's, because param() later picks
            // the stored form by it.
            out = Value::fromTemporal(k, ms);
            return true;
        }
        // Other texts go on to the numeric test below, as IsNumeric() includes Boolean: '1'
        // becomes the number 1, and 'yes' is an error.
        if (target == ValueKind::Boolean && lit.literal == LiteralKind::String) {
            if (lit.text.trimmed().compare(u"true", Qt::CaseInsensitive) == 0) {
                out = Value::fromBool(true);
                return true;
            }
            if (lit.text.trimmed().compare(u"false", Qt::CaseInsensitive) == 0) {
                out = Value::fromBool(false);
                return true;
            }
        }
        if ((IsNumeric(target)) && lit.literal == LiteralKind::String) {
            if (!ParseNumberText(lit.text, out))
                failAt(lit.pos, u"%1不是有效的数值"_s.arg(quoteShort(lit.text)));
            return true;
        }
        // Nothing to convert: a number literal against a numeric field already fits, and against a
        // text or unknown kind the row's value is read when compared.
        return false;
    }

    const FieldResolver& m_fields;
    std::vector<int>& m_bound;
};

} // namespace

// ---- evaluation -------------------------------------------------------------------------

struct Evaluator {
    // The three values of SQL logic. A compare with a null is Unknown, Not leaves it Unknown, and
    // matches() does not accept it.
    enum Tri : uint8_t { False, True, Unknown };
    // Lies outside the -1, 0 and 1 of a real order. It has to be tested before holds(), because as
    // a negative nonzero number it would satisfy "<" and "<>".
    static constexpr int Incomparable = INT_MIN;

    struct EV {
        Value v;
        // A case change still to be applied. Upper and Lower set it, and compares and pattern
        // matches fold while they read, so no new string is built.
        TextCase tc = TextCase::AsIs;
    };

    const RowSource& row;
    bool ci;

    static bool temporalOf(const Value& v, int64_t& ms) {
        if (IsTemporal(v.kind)) {
            ms = v.integer;
            return true;
        }
        if (v.kind == ValueKind::String) {
            ValueKind k;
            return ParseTemporalText(v.text, k, ms);
        }
        return false;
    }

    static double toDouble(const Value& v) {
        switch (v.kind) {
        case ValueKind::Float:
            return v.real;
        case ValueKind::Currency:
            return double(v.integer) / 10000.0;
        case ValueKind::Boolean:
            return v.boolean ? 1.0 : 0.0;
        default:
            return double(v.integer);
        }
    }

    // Scales to units of 1/10000, those of Currency. In 128 bits the largest int64_t times 10000
    // still fits.
    static __int128 toRaw(const Value& v) {
        switch (v.kind) {
        case ValueKind::Currency:
            return v.integer;
        case ValueKind::Boolean:
            return v.boolean ? 10000 : 0;
        default:
            return __int128(v.integer) * 10000;
        }
    }

    // Reduces a string compare or a length difference to -1, 0 or 1, so the result can neither
    // overflow int nor equal Incomparable.
    static int sign(qsizetype c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

    static int compareNumbers(const Value& a, const Value& b) {
        // One Float moves both sides to double, which can round large integers. Without one the
        // compare is exact: 12 against 12.5 is 120000 against 125000.
        if (a.kind == ValueKind::Float || b.kind == ValueKind::Float) {
            const double x = toDouble(a), y = toDouble(b);
            if (x < y) return -1;
            if (x > y) return 1;
            return x == y ? 0 : Incomparable; // NaN
        }
        const __int128 x = toRaw(a), y = toRaw(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }

    static char32_t applyCase(char32_t c, TextCase tc) {
        return tc == TextCase::Upper ? QChar::toUpper(c) : (tc == TextCase::Lower ? QChar::toLower(c) : c);
    }

    // Ignoring case makes a pending Upper or Lower irrelevant. Otherwise each side is folded by
    // its own tc, unit by unit: Upper(Code) = 'ab' is false for a stored "ab", as "A" differs from
    // "a". When one text begins the other, the shorter sorts first.
    int compareTexts(const EV& a, const EV& b) const {
        if (ci) return sign(a.v.text.compare(b.v.text, Qt::CaseInsensitive));
        if (a.tc == TextCase::AsIs && b.tc == TextCase::AsIs)
            return sign(a.v.text.compare(b.v.text, Qt::CaseSensitive));
        const QStringView x = a.v.text, y = b.v.text;
        const qsizetype n = qMin(x.size(), y.size());
        for (qsizetype i = 0; i < n; ++i) {
            const char32_t p = applyCase(x[i].unicode(), a.tc), q = applyCase(y[i].unicode(), b.tc);
            if (p != q) return p < q ? -1 : 1;
        }
        return sign(x.size() - y.size());
    }

    // Tries like kinds first, then a text against a number or a date. A pair without a rule, such
    // as a date against a number, is Incomparable.
    int compare(const EV& a, const EV& b) const {
        const ValueKind ka = a.v.kind, kb = b.v.kind;
        if (ka == ValueKind::Null || kb == ValueKind::Null) return Incomparable;
        if (ka == ValueKind::String && kb == ValueKind::String) return compareTexts(a, b);
        if (IsNumeric(ka) && IsNumeric(kb)) return compareNumbers(a.v, b.v);
        if (IsTemporal(ka) && IsTemporal(kb))
            return a.v.integer < b.v.integer ? -1 : (a.v.integer > b.v.integer ? 1 : 0);
        // A text against a number or a date is read as one (as the servers' SQL does).
        if (ka == ValueKind::String || kb == ValueKind::String) {
            const bool textLeft = ka == ValueKind::String;
            const Value& text = textLeft ? a.v : b.v;
            const Value& other = textLeft ? b.v : a.v;
            Value read;
            if (IsTemporal(other.kind)) {
                int64_t ms = 0;
                if (!temporalOf(text, ms)) return Incomparable;
                // The compare of two temporal values looks at integer alone, so DateTime serves
                // here whatever the text held.
                read = Value::fromTemporal(ValueKind::DateTime, ms);
            } else if (other.kind == ValueKind::Boolean &&
                       text.text.trimmed().compare(u"true", Qt::CaseInsensitive) == 0) {
                read = Value::fromBool(true);
            } else if (other.kind == ValueKind::Boolean &&
                       text.text.trimmed().compare(u"false", Qt::CaseInsensitive) == 0) {
                read = Value::fromBool(false);
            } else if (!ParseNumberText(text.text, read)) {
                return Incomparable;
            }
            // The text has become a number or a date, so the inner call ends without coming back
            // here. It puts the text first, hence the change of sign: for 5 < '7' it compares 7
            // with 5 and gives 1, which becomes -1. Incomparable is passed on as it is, since
            // negating INT_MIN overflows.
            const int c = compare(EV{read}, EV{other});
            return (c == Incomparable || textLeft) ? c : -c;
        }
        return Incomparable;
    }

    // Needs a bound tree, as a field is read by index and GetDate by the time stored at bind. A
    // literal comes as written; testOther() puts the converted one in its place.
    EV value(const Node& n) const {
        switch (n.type) {
        case NodeType::Field:
            return EV{row.value(n.index)};
        case NodeType::Literal:
            return EV{n.value};
        case NodeType::Function:
            return function(n);
        default:
            return EV{};
        }
    }

    EV function(const Node& n) const {
        switch (n.func) {
        case Func::GetDate:
            return EV{n.value};
        case Func::Upper:
        case Func::Lower: {
            // The argument is handed back with tc changed, so in Upper(Lower(x)) the outer call
            // wins. A value that is not text passes unchanged.
            EV a = value(*n.kids[0]);
            if (a.v.kind == ValueKind::String)
                a.tc = n.func == Func::Upper ? TextCase::Upper : TextCase::Lower;
            return a;
        }
        case Func::Month:
        case Func::Day:
        case Func::Year: {
            int64_t ms = 0;
            if (!temporalOf(value(*n.kids[0]).v, ms)) return EV{};
            int y = 0, m = 0, d = 0;
            CivilFromDays(DayOf(ms), y, m, d);
            return EV{Value::fromInt(n.func == Func::Month ? m : (n.func == Func::Day ? d : y))};
        }
        case Func::DateDiff: {
            int64_t from = 0, to = 0;
            if (!temporalOf(value(*n.kids[0]).v, from) || !temporalOf(value(*n.kids[1]).v, to)) return EV{};
            // Counts calendar steps and not elapsed time. From 2023-12-31 to 2024-01-01 the answer
            // is 1 for day, month and year alike; for months it is (2024*12+1) - (2023*12+12). An
            // end before the start gives a negative number.
            const int64_t d1 = DayOf(from), d2 = DayOf(to);
            if (n.part == DatePart::Day) return EV{Value::fromInt(d2 - d1)};
            int y1 = 0, m1 = 0, dd1 = 0, y2 = 0, m2 = 0, dd2 = 0;
            CivilFromDays(d1, y1, m1, dd1);
            CivilFromDays(d2, y2, m2, dd2);
            return EV{Value::fromInt(
                n.part == DatePart::Year ? y2 - y1 : (int64_t(y2) * 12 + m2) - (int64_t(y1) * 12 + m1))};
        }
        }
        return EV{};
    }

    // Expects c to be -1, 0 or 1; testOther() turns Incomparable into Unknown before it calls
    // this.
    static bool holds(CompareOp op, int c) {
        switch (op) {
        case CompareOp::Eq:
            return c == 0;
        case CompareOp::Ne:
            return c != 0;
        case CompareOp::Lt:
            return c < 0;
        case CompareOp::Gt:
            return c > 0;
        case CompareOp::Le:
            return c <= 0;
        case CompareOp::Ge:
            return c >= 0;
        }
        return false;
    }

    // And, Or, Not and Like on a field, the conditions a quick filter is made of, here; the
    // rest beside it, so that this part stays small.
    Tri test(const Node& n) const {
        switch (n.type) {
        // A False kid decides at once. Unknown is only remembered, since a later False still wins
        // over it.
        case NodeType::And: {
            Tri r = True;
            for (const auto& k : n.kids) {
                const Tri t = test(*k);
                if (t == False) return False;
                if (t == Unknown) r = Unknown;
            }
            return r;
        }
        // The mirror of And: a True kid decides at once, and Unknown wins over False.
        case NodeType::Or: {
            Tri r = False;
            for (const auto& k : n.kids) {
                const Tri t = test(*k);
                if (t == True) return True;
                if (t == Unknown) r = Unknown;
            }
            return r;
        }
        case NodeType::Not: {
            const Tri t = test(*n.kids[0]);
            return t == Unknown ? Unknown : (t == True ? False : True);
        }
        case NodeType::Like:
            if (n.index >= 0 && n.like) {
                // A field as it stands: only its text matters.
                QStringView text;
                if (!row.text(n.index, text)) return Unknown;
                // Comparing with negated flips the answer for Not Like. A row without a text has
                // returned Unknown above, in both forms.
                return n.like->matches(text, ci) != n.negated ? True : False;
            }
            return testOther(n);
        default:
            return testOther(n);
        }
    }

    [[gnu::noinline]] Tri testOther(const Node& n) const {
        switch (n.type) {
        case NodeType::Compare: {
            // A converted literal takes the place of the node's own value, so '12' against a
            // number field is not parsed again for each row.
            const EV a = n.converted[0] ? EV{n.conv[0]} : value(*n.kids[0]);
            const EV b = n.converted[1] ? EV{n.conv[1]} : value(*n.kids[1]);
            const int c = compare(a, b);
            if (c == Incomparable) return Unknown;
            return holds(n.op, c) ? True : False;
        }
        case NodeType::Like: {
            // Reached when the left side is no plain field or the pattern is no literal.
            // Upper(Name) Like 'A%' takes the compiled pattern with tc passed along; a pattern
            // from another field goes through the general matcher, and one that is not text gives
            // Unknown.
            const EV a = n.index >= 0 ? EV{row.value(n.index)} : value(*n.kids[0]);
            if (a.v.kind != ValueKind::String) return Unknown;
            const QStringView text = a.v.text;
            const TextCase tc = a.tc;
            bool m = false;
            if (n.like) {
                m = n.like->matches(text, ci, tc);
            } else {
                const EV p = value(*n.kids[1]);
                if (p.v.kind != ValueKind::String) return Unknown;
                m = LikePattern::matchGeneral(text, p.v.text, ci, tc);
            }
            return m != n.negated ? True : False;
        }
        case NodeType::IsNull:
            // Gives True or False even for a null, unlike the tests above.
            return (value(*n.kids[0]).v.kind == ValueKind::Null) != n.negated ? True : False;
        default:
            return Unknown;
        }
    }

    // ---- SQL ----------------------------------------------------------------------------

    struct Sql {
        // The text it returns goes into the SQL as it is, so it must already be a valid column
        // expression.
        const std::function<QString(QStringView)>& columnFor;
        // Values in the order of their "?" marks. Pieces of SQL must therefore be made in the
        // order in which they appear in the text, each in a statement of its own, as C++ does not
        // fix the order in which function arguments are evaluated.
        SqlParams& params;
        bool bound;
        const LiteralAdapter* adapt = nullptr;
        QStringView adaptField; // the field the literal being bound is compared with

        static QVariant param(const Value& v) {
            switch (v.kind) {
            case ValueKind::Null:
                return QVariant();
            case ValueKind::Boolean:
                return QVariant(qlonglong(v.boolean ? 1 : 0));
            case ValueKind::Integer:
                return QVariant(qlonglong(v.integer));
            case ValueKind::Currency:
                // A whole amount goes as an integer and another as a double: 120000 gives 12,
                // 125000 gives 12.5.
                if (v.integer % 10000 == 0) return QVariant(qlonglong(v.integer / 10000));
                return QVariant(double(v.integer) / 10000.0);
            case ValueKind::Float:
                return QVariant(v.real);
            case ValueKind::Date:
            case ValueKind::Time:
            case ValueKind::DateTime:
                return QVariant(StorageText(v.kind, v.integer));
            case ValueKind::String:
                return QVariant(v.text.toString());
            }
            return QVariant();
        }

        QString bind(const QVariant& v) {
            // The adapter is used only while adaptField names a field. condition() sets that
            // around a compare and clears it afterwards; otherwise the value is bound unchanged.
            params.push_back(adapt && *adapt && !adaptField.isEmpty() ? (*adapt)(adaptField, v) : v);
            return u"?"_s;
        }

        // The field a compare's other side names, for the literal adapter.
        static QStringView fieldOf(const Node& n) {
            return n.type == NodeType::Field ? QStringView(n.name) : QStringView();
        }

        // What an operand yields when the kinds are not bound: numeric functions give
        // numbers, GetDate a date; fields and texts are unknown.
        static ValueKind sqlKind(const Node& n, bool bound) {
            if (bound) return n.kind;
            if (n.type == NodeType::Literal)
                return n.literal == LiteralKind::String ? ValueKind::String : n.value.kind;
            if (n.type == NodeType::Function) {
                if (n.func == Func::Upper || n.func == Func::Lower) return ValueKind::String;
                return n.func == Func::GetDate ? ValueKind::DateTime : ValueKind::Integer;
            }
            return ValueKind::Null;
        }

        QString literalFor(const Node& lit, const Node* other) {
            // After a bind, condition() takes converted literals from conv, so what arrives here
            // is bound as written. Numbers and booleans need no reading in either case.
            if (bound || !other || lit.literal != LiteralKind::String) return bind(param(lit.value));
            // Unbound: a text compared with a number function is a number; a date-shaped text
            // compared with a column is a date in the stored form.
            const ValueKind k = sqlKind(*other, false);
            Value v;
            // Month(D) = '5' binds the number 5.
            if (k == ValueKind::Integer && ParseNumberText(lit.text, v)) return bind(param(v));
            ValueKind tk;
            int64_t ms = 0;
            // A text under 8 code units, or one that reads as a time alone, stays a text, so short
            // codes are not turned into dates.
            if ((k == ValueKind::Null || IsTemporal(k)) && lit.text.size() >= 8 &&
                ParseTemporalText(lit.text, tk, ms) && tk != ValueKind::Time)
                return bind(QVariant(StorageText(tk, ms)));
            return bind(param(lit.value));
        }

        // other is the opposite side of a compare and helps to judge a literal; without it the
        // literal is bound as written.
        QString operand(const Node& n, const Node* other = nullptr) {
            switch (n.type) {
            case NodeType::Field: {
                const QString c = columnFor(n.name);
                // A blank answer from columnFor means that the field cannot be queried, and it
                // must not reach the SQL.
                if (c.trimmed().isEmpty()) failAt(n.pos, u"字段%1不能用于查询"_s.arg(quoteShort(n.name)));
                return c;
            }
            case NodeType::Literal:
                return literalFor(n, other);
            case NodeType::Function:
                return function(n);
            default:
                return condition(n);
            }
        }

        // A date argument; a literal is bound in the stored form so SQLite's date functions read it.
        QString dateOperand(const Node& arg) {
            ValueKind k;
            int64_t ms = 0;
            if (arg.type == NodeType::Literal && ParseTemporalText(arg.text, k, ms))
                return bind(QVariant(StorageText(k, ms)));
            return operand(arg);
        }

        QString part(const char* fmt, const Node& arg) {
            // strftime() gives text such as '05', and the cast makes it the number 5. The
            // two-argument arg() fills both places in one pass, so a "%" inside the format or the
            // operand is not taken for a place mark.
            return u"CAST(strftime('%1', %2) AS INTEGER)"_s.arg(QLatin1String(fmt), dateOperand(arg));
        }

        QString function(const Node& n) {
            switch (n.func) {
            case Func::GetDate:
                // Read by SQLite when the statement runs and not at bind, though in local time as
                // for matches().
                return u"strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime')"_s;
            case Func::Upper:
                return u"upper(%1)"_s.arg(operand(*n.kids[0]));
            case Func::Lower:
                return u"lower(%1)"_s.arg(operand(*n.kids[0]));
            case Func::Month:
                return part("%m", *n.kids[0]);
            case Func::Day:
                return part("%d", *n.kids[0]);
            case Func::Year:
                return part("%Y", *n.kids[0]);
            case Func::DateDiff: {
                const Node& a = *n.kids[0];
                const Node& b = *n.kids[1];
                if (n.part == DatePart::Day) {
                    // date() drops the time of day, so the difference is in whole days: from
                    // 2024-02-28 to 2024-03-01 it is 2. The end date stands first in the SQL, so
                    // it is made first.
                    const QString sb = dateOperand(b);
                    const QString sa = dateOperand(a);
                    return u"CAST(julianday(date(%1)) - julianday(date(%2)) AS INTEGER)"_s.arg(sb, sa);
                }
                // Parameters are bound in text order, so each use of an operand binds anew.
                if (n.part == DatePart::Year) {
                    const QString yb = part("%Y", b);
                    const QString ya = part("%Y", a);
                    return u"(%1 - %2)"_s.arg(yb, ya);
                }
                // Two literal dates give four parameters here, in the order b, b, a, a.
                const QString yb = part("%Y", b);
                const QString mb = part("%m", b);
                const QString ya = part("%Y", a);
                const QString ma = part("%m", a);
                return u"((%1 * 12 + %2) - (%3 * 12 + %4))"_s.arg(yb, mb, ya, ma);
            }
            }
            return QString();
        }

        static const char* opText(CompareOp op) {
            switch (op) {
            case CompareOp::Eq:
                return " = ";
            case CompareOp::Ne:
                return " <> ";
            case CompareOp::Lt:
                return " < ";
            case CompareOp::Gt:
                return " > ";
            case CompareOp::Le:
                return " <= ";
            case CompareOp::Ge:
                return " >= ";
            }
            return " = ";
        }

        // Tells whether a side may yield text. An unknown kind counts as text, so that case is
        // ignored where it might matter; Qty = 5 has a number on one side and needs no NOCASE.
        bool maybeText(const Node& n, int side, const Node& cmp) const {
            if (cmp.converted[side]) return cmp.conv[side].kind == ValueKind::String;
            const ValueKind k = sqlKind(n, bound);
            return k == ValueKind::String || k == ValueKind::Null;
        }

        // A side that is one bound text of no letters (dates, mobiles, codes of digits) compares
        // the same with or without NOCASE, which folds only A-Z: every character of such a text
        // sorts below 'A' either way. An equality needs less: a text without Latin letters (a
        // Chinese name) equals under NOCASE exactly the texts it equals as written, since no
        // other character folds. Left without it, an index of the column in its own collation can
        // serve the compare, and the compare is a plain one.
        bool caseless(const QString& side, size_t from, size_t to, bool equality) const {
            // The side must be a single parameter and nothing around it. params[from] is then the
            // value as the adapter left it, which is the one SQLite compares.
            if (side != u"?"_s || to != from + 1) return false;
            const QVariant& v = params[from];
            if (v.typeId() != QMetaType::QString) return false;
            const QString t = v.toString();
            if (equality)
                return std::none_of(t.cbegin(), t.cend(), [](QChar c) {
                    return (c.unicode() >= u'A' && c.unicode() <= u'Z') ||
                           (c.unicode() >= u'a' && c.unicode() <= u'z');
                });
            return std::all_of(t.cbegin(), t.cend(), [](QChar c) { return c.unicode() < u'A'; });
        }

        // Kids [from, to) of an and/or node; parameters stay in text order.
        QString chain(const Node& n, size_t from, size_t to) {
            const QString op = n.type == NodeType::And ? u" AND "_s : u" OR "_s;
            // Halves the range until a group has at most SqlChainGroup kids: 40 become two halves
            // of 20 and then four groups of 10. The depth of the SQL grows with the logarithm of
            // the length.
            if (to - from > SqlChainGroup) {
                const size_t mid = from + (to - from) / 2;
                // Made in a statement of its own, so that its parameters come before those of the
                // right half.
                const QString left = chain(n, from, mid);
                return u'(' + left + op + chain(n, mid, to) + u')';
            }
            QString s = u"("_s;
            for (size_t i = from; i < to; ++i) {
                if (i > from) s += op;
                s += condition(*n.kids[i]);
            }
            return s + u')';
        }

        // Pieces of an and/or chain, grouped as chain() groups kids.
        static QString joinPieces(const std::vector<QString>& pieces, size_t from, size_t to) {
            if (to - from > SqlChainGroup) {
                const size_t mid = from + (to - from) / 2;
                const QString left = joinPieces(pieces, from, mid);
                return u'(' + left + u" OR "_s + joinPieces(pieces, mid, to) + u')';
            }
            QString s = u"("_s;
            for (size_t i = from; i < to; ++i) {
                if (i > from) s += u" OR "_s;
                s += pieces[i];
            }
            return s + u')';
        }

        // An "or" with more than SqlChainGroup equalities of one field with a literal (a pasted
        // list of codes) asks for them with one IN list per field and collation, in the place of
        // its first equality: SQLite looks each value up instead of weighing every term. The
        // values keep their order; shorter chains read as written.
        QString orChain(const Node& n) {
            struct Piece {
                QString sql;
                std::vector<QVariant> values;
                int group = -1;
            };
            struct Group {
                QString key;
                size_t first = 0;
                std::vector<size_t> members;
            };
            std::vector<Piece> pieces;
            std::vector<Group> groups;
            for (const auto& kid : n.kids) {
                // Marks where this kid's parameters begin. They are copied into the piece and cut
                // off again, which leaves those of earlier conditions alone.
                const size_t from = params.size();
                Piece piece;
                piece.sql = condition(*kid);
                piece.values.assign(params.begin() + qsizetype(from), params.end());
                params.resize(from);
                // Takes a field on the left, a literal on the right and exactly one value. 'A' =
                // Code stays a term of its own.
                if (kid->type == NodeType::Compare && kid->op == CompareOp::Eq &&
                    kid->kids[0]->type == NodeType::Field && !kid->converted[0] &&
                    kid->kids[1]->type == NodeType::Literal && piece.values.size() == 1) {
                    // "(column = ?)" or "(column = ? COLLATE NOCASE)": the column and collation key it.
                    const QString key = piece.sql.left(piece.sql.lastIndexOf(u" = ?"_s)) +
                                        (piece.sql.endsWith(u" COLLATE NOCASE)"_s) ? u"\x01"_s : QString());
                    // A linear search, but over the distinct columns and collations and not over
                    // the values.
                    auto g = std::find_if(groups.begin(), groups.end(),
                                          [&](const Group& x) { return x.key == key; });
                    if (g == groups.end()) {
                        groups.push_back({key, pieces.size(), {}});
                        g = groups.end() - 1;
                    }
                    g->members.push_back(pieces.size());
                    piece.group = int(g - groups.begin());
                }
                pieces.push_back(std::move(piece));
            }
            std::vector<QString> out;
            for (size_t i = 0; i < pieces.size(); ++i) {
                const Piece& p = pieces[i];
                const Group* g = p.group >= 0 ? &groups[size_t(p.group)] : nullptr;
                // Judged group by group, so a long chain over several fields keeps its short
                // groups as plain terms. Their parameters go back at the moment their text is
                // emitted.
                if (!g || g->members.size() <= SqlChainGroup) {
                    out.push_back(p.sql);
                    params.insert(params.end(), p.values.begin(), p.values.end());
                    continue;
                }
                if (g->first != i) continue; // listed with its group's first
                // The key still has the "(" that opened the piece, and the second ")" below closes
                // it: "(Code IN (?, ?))". The mark at its end is cut off and written as the
                // collation.
                const bool nocase = g->key.endsWith(u'\x01');
                QString list =
                    (nocase ? g->key.chopped(1) : g->key) + (nocase ? u" COLLATE NOCASE IN ("_s : u" IN ("_s);
                for (size_t m = 0; m < g->members.size(); ++m) {
                    list += m ? u", ?"_s : u"?"_s;
                    params.push_back(pieces[g->members[m]].values.front());
                }
                out.push_back(list + u"))"_s);
            }
            return out.size() == 1 ? out.front() : joinPieces(out, 0, out.size());
        }

        QString condition(const Node& n) {
            switch (n.type) {
            case NodeType::And:
                return chain(n, 0, n.kids.size());
            case NodeType::Or:
                return orChain(n);
            case NodeType::Not:
                return u"(NOT %1)"_s.arg(condition(*n.kids[0]));
            case NodeType::IsNull:
                return u"(%1 %2)"_s.arg(operand(*n.kids[0]), n.negated ? u"IS NOT NULL"_s : u"IS NULL"_s);
            case NodeType::Compare: {
                const Node& a = *n.kids[0];
                const Node& b = *n.kids[1];
                // Each side's values are adapted for the field on the other side, so this is set
                // once before each side is written.
                adaptField = fieldOf(b);
                const size_t first = params.size();
                const QString sa = n.converted[0] ? bind(param(n.conv[0])) : operand(a, &b);
                const size_t second = params.size();
                adaptField = fieldOf(a);
                const QString sb = n.converted[1] ? bind(param(n.conv[1])) : operand(b, &a);
                adaptField = {};
                // Text compares ignore case, as the platform's servers do.
                const bool equality = n.op == CompareOp::Eq || n.op == CompareOp::Ne;
                // NOCASE is added when both sides may be text and neither is a lone parameter for
                // which case has no effect. Without an adapter, Name = 'abc' gets it and Code =
                // '123' does not.
                const bool text = maybeText(a, 0, n) && maybeText(b, 1, n) &&
                                  !caseless(sa, first, second, equality) &&
                                  !caseless(sb, second, params.size(), equality);
                return u'(' + sa + QLatin1String(opText(n.op)) + sb + (text ? u" COLLATE NOCASE)"_s : u")"_s);
            }
            case NodeType::Like: {
                // SQLite's LIKE ignores the case of Latin letters itself (lower() folds no more
                // than those), so the field is compared as stored, with no call per row.
                const QString sa = operand(*n.kids[0]);
                const Node& p = *n.kids[1];
                if (p.type != NodeType::Literal) {
                    // A pattern read from a field has no escapes: "%" and "_" are the wildcards.
                    const QString sb = operand(p);
                    return u"(%1%2 LIKE %3)"_s.arg(n.negated ? u"NOT "_s : QString(), sa, sb);
                }
                // A literal pattern: its "[x]" escapes become SQLite's, with "\" as the escape
                // character; without a wildcard it is an equality an index can serve.
                const std::vector<LikeToken> tokens = TokenizeLike(p.text, true);
                QString pattern;
                bool wild = false;
                for (const LikeToken& t : tokens) {
                    if (t.kind != LikeToken::Literal) {
                        wild = true;
                        pattern += QChar(t.unit);
                    } else {
                        // These three have a meaning in a pattern with an escape character, so a
                        // literal "%" is sent as "\%".
                        if (t.unit == u'%' || t.unit == u'_' || t.unit == u'\\') pattern += u'\\';
                        pattern += QChar(t.unit);
                    }
                }
                // Like 'abc' becomes an equality with "abc", and Not Like becomes "<>". The value
                // goes through the adapter as in a compare, while a pattern with wildcards is
                // bound unchanged.
                if (!wild) {
                    QString literal;
                    for (const LikeToken& t : tokens)
                        literal += QChar(t.unit);
                    adaptField = fieldOf(*n.kids[0]);
                    const size_t at = params.size();
                    const QString sb = bind(QVariant(literal));
                    adaptField = {};
                    return u"(%1 %2 %3%4)"_s.arg(
                        sa, n.negated ? u"<>"_s : u"="_s, sb,
                        caseless(sb, at, params.size(), true) ? QString() : u" COLLATE NOCASE"_s);
                }
                const QString sb = bind(QVariant(pattern));
                // char(92) is the backslash put before literal wildcards above.
                return u"(%1%2 LIKE %3 ESCAPE char(92))"_s.arg(n.negated ? u"NOT "_s : QString(), sa, sb);
            }
            default:
                return operand(n);
            }
        }
    };
};

// ---- FilterExpression ---------------------------------------------------------------------

FilterExpression::FilterExpression() = default;
// The header only declares Node, so the members that destroy or move the tree are defined here,
// where the type is complete.
FilterExpression::~FilterExpression() = default;
FilterExpression::FilterExpression(FilterExpression&&) noexcept = default;
FilterExpression& FilterExpression::operator=(FilterExpression&&) noexcept = default;

FilterExpression FilterExpression::parse(QStringView text) {
    return parse(text, FilterLimits());
}

// A maxLength of 0 or less sets no limit; the length is counted in UTF-16 code units. Blank text
// gives an expression without a tree, which matches every row. Nodes keep their own copies of
// names and literals, so the caller's text may go once this returns.
FilterExpression FilterExpression::parse(QStringView text, const FilterLimits& limits) {
    FilterExpression e;
    if (limits.maxLength > 0 && text.size() > limits.maxLength)
        throw EDatabaseError(u"%1：条件太长（%2 个字符），最多 %3 个字符"_s.arg(FilterTitle)
                                 .arg(text.size())
                                 .arg(limits.maxLength));
    if (text.trimmed().isEmpty()) return e;
    Parser parser(text, limits);
    e.m_root = parser.parseAll();
    return e;
}

bool FilterExpression::isEmpty() const {
    return !m_root;
}

namespace {
// Puts each name at its slot, so the list lines up with m_bound. The walk follows the text and
// keeps the first spelling: State followed by STATE gives State.
void collectNames(const Node& n, QStringList& names) {
    if (n.type == NodeType::Field && n.slot >= 0) {
        while (names.size() <= n.slot)
            names.append(QString());
        if (names[n.slot].isEmpty()) names[n.slot] = n.name;
    }
    for (const auto& k : n.kids)
        collectNames(*k, names);
}
} // namespace

QStringList FilterExpression::fieldNames() const {
    QStringList names;
    if (m_root) collectNames(*m_root, names);
    return names;
}

void FilterExpression::bind(const FieldResolver& fields) {
    if (!m_root) return;
    // Cleared first, so that an unknown field or an unreadable literal, which throws halfway,
    // leaves the tree unbound and matches() refuses it.
    m_root->bound = false;
    m_bound.assign(size_t(m_root->slotCount), -1);
    Binder(fields, m_bound).bind(*m_root);
    m_root->bound = true;
}

// An empty filter accepts every row and needs no bind. Unknown counts as no match, so "Not Qty =
// 5" leaves out a row whose Qty is null.
bool FilterExpression::matches(const RowSource& row, bool caseInsensitive) const {
    if (!m_root) return true;
    if (!m_root->bound) throw EDatabaseError(u"过滤条件尚未与数据集的字段对应"_s);
    return Evaluator{row, caseInsensitive}.test(*m_root) == Evaluator::True;
}

namespace {
// True when the node reads at least one field and only fields isField accepts.
bool readsOnly(const Node& n, const std::function<bool(QStringView)>& isField, bool& any) {
    // any is set before isField decides. A term without fields returns true with any still false,
    // so the caller has to test both.
    if (n.type == NodeType::Field) {
        any = true;
        return isField(n.name);
    }
    for (const auto& k : n.kids)
        if (!readsOnly(*k, isField, any)) return false;
    return true;
}

// Opens nested And nodes, which parentheses create: "(a=1 and b=2) and c=3" gives three terms. An
// Or or a Not is kept whole, because its parts need not hold by themselves.
void topTerms(const Node& n, std::vector<const Node*>& out) {
    if (n.type != NodeType::And) {
        out.push_back(&n);
        return;
    }
    for (const auto& k : n.kids)
        topTerms(*k, out);
}
} // namespace

// Collects equalities that a matching row must meet, since they are joined by "and" at the top of
// the filter. The result is a part of the filter and does not replace it. Strings and params keep
// the order of the terms, so joining the strings in that order keeps each "?" with its value.
QStringList FilterExpression::equalitiesOn(const std::function<bool(QStringView field)>& isField,
                                           const std::function<QString(QStringView field)>& columnFor,
                                           SqlParams& params, const LiteralAdapter& adapt) const {
    QStringList out;
    if (!m_root) return out;
    std::vector<const Node*> terms;
    topTerms(*m_root, terms);
    for (const Node* t : terms) {
        // An equality is never met by a null operand (Is Null and Not may be), and it selects
        // few rows, where an index pays.
        if (t->type != NodeType::Compare || t->op != CompareOp::Eq) continue;
        bool any = false;
        if (!readsOnly(*t, isField, any) || !any) continue;
        SqlParams local;
        Evaluator::Sql sql{columnFor, local, m_root->bound, &adapt, {}};
        out << sql.condition(*t);
        params.insert(params.end(), local.begin(), local.end());
    }
    return out;
}

QString FilterExpression::toSql(const std::function<QString(QStringView field)>& columnFor, SqlParams& params,
                                const LiteralAdapter& adapt) const {
    // SQLite takes 1 as true, so an empty filter can still stand in a WHERE clause.
    if (!m_root) return u"1"_s;
    // Collected apart, so that an exception from condition() leaves the caller's params as they
    // were.
    SqlParams local;
    Evaluator::Sql sql{columnFor, local, m_root->bound, &adapt, {}};
    QString s = sql.condition(*m_root);
    params.insert(params.end(), local.begin(), local.end());
    return s;
}

} // namespace kvo::expr
