/*
 * Turns expression text into a small postfix program and runs it on a stack of values. The text
 * comes in parts, either plain text or operand places; lexing makes one token list of them, and a
 * recursive-descent parser emits instructions while tracking how deep the stack will get. A syntax
 * error ends compiling but is stored and raised at evaluation, while an unknown name or a wrong
 * call becomes an instruction that raises when reached. Programs made up of numbers, number
 * columns, arithmetic and comparisons also get a second form on plain doubles, which is tried
 * first. If a column then holds something other than a number, the general loop runs the whole
 * program again, so both forms must give the same results.
 */
#include "platform/script/Expression.h"

#include <QDate>

#include <cmath>

namespace kvo::script {

// The compiled program (Expression::Program) holds these.
enum class Op : uint8_t {
    Const,
    Column,
    Operand,
    Neg,
    Not,
    Pow,
    Mul,
    Div,
    IntDiv,
    Mod,
    Add,
    Sub,
    Concat,
    // Eq to Ge must stay next to each other with Eq first and Ge last: markNumeric tests this
    // range to decide whether a numeric program yields a Boolean.
    Eq,
    Ne,
    Lt,
    Gt,
    Le,
    Ge,
    And,
    Or,
    Xor,
    Eqv,
    Imp,
    Today,
    Now,
    DatePart,
    Fail
};

// One step of the postfix program. Operands are pushed first, and an operation replaces them with
// its result.
struct Instr {
    Op op;
    uint8_t aux = 0; // Column: the value class; DatePart: the argument count
    // Const: index into consts; Column and Operand: the number handed to the host; Fail: index
    // into errors.
    int32_t arg = 0;
};

namespace {

enum class Tok : uint8_t {
    End,
    Number,
    String,
    Date,
    Ident,
    Operand,
    LParen,
    RParen,
    Comma,
    Plus,
    Minus,
    Star,
    Slash,
    Backslash,
    Caret,
    Amp,
    Eq,
    Ne,
    Lt,
    Gt,
    Le,
    Ge,
    Mod,
    And,
    Or,
    Not,
    Xor,
    Eqv,
    Imp
};

// One token. num is set for numbers and for dates (as days), text for strings and words, part for
// operands, where it is the index in the list of parts.
struct Lexeme {
    Tok tok = Tok::End;
    double num = 0;
    QString text;
    int part = -1;
};

// Parsing stops with this; the expression then raises the syntax error when evaluated.
struct SyntaxFailure {};

// Bounds the recursion so that deep input ends in a syntax error rather than a stack overflow. One
// pass from expr down to primary takes 15 steps (13 in binary, one each in unary and primary), so
// a number inside 12 pairs of parentheses needs 195 and passes, while a 13th pair needs 210 and is
// refused.
constexpr int MaxNesting = 200;

bool isExprWordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// ASCII digits only; QChar's own digit test would also accept digits of other scripts.
bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Only the operator words become tokens of their own, in either case. Names such as true or date
// stay Ident and are sorted out by Parser::identifier.
Tok keyword(const QString& word) {
    static const struct {
        const char16_t* name;
        Tok tok;
    } words[] = {{u"mod", Tok::Mod}, {u"and", Tok::And}, {u"or", Tok::Or},  {u"not", Tok::Not},
                 {u"xor", Tok::Xor}, {u"eqv", Tok::Eqv}, {u"imp", Tok::Imp}};
    for (const auto& w : words)
        if (word.compare(QStringView(w.name), Qt::CaseInsensitive) == 0) return w.tok;
    return Tok::Ident;
}

// Appends the tokens of one text part. Each part is scanned by itself, so a word, string or date
// cannot continue across an operand. Throws SyntaxFailure on anything that forms no token.
void lexRun(QStringView t, std::vector<Lexeme>& out) {
    qsizetype i = 0;
    const qsizetype n = t.size();
    while (i < n) {
        const QChar c = t[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        Lexeme lx;
        // A point starts a number only when a digit follows, as in ".5"; a lone point ends in the
        // default case below and is refused.
        if (isDigit(c) || (c == u'.' && i + 1 < n && isDigit(t[i + 1]))) {
            const qsizetype start = i;
            while (i < n && isDigit(t[i]))
                ++i;
            if (i < n && t[i] == u'.') {
                ++i;
                while (i < n && isDigit(t[i]))
                    ++i;
            }
            // The exponent is taken only when it has digits. For "1e+5" i moves past the 5; for
            // "1e+" it stays on the e, and the check for glued words then refuses the text.
            if (i < n && (t[i] == u'e' || t[i] == u'E')) {
                qsizetype j = i + 1;
                if (j < n && (t[j] == u'+' || t[j] == u'-')) ++j;
                if (j < n && isDigit(t[j])) {
                    while (j < n && isDigit(t[j]))
                        ++j;
                    i = j;
                }
            }
            // A number glued to a word is broken text, not a number and an operator.
            if (i < n && (isExprWordChar(t[i]) || t[i] == u'.')) throw SyntaxFailure{};
            lx.tok = Tok::Number;
            if (!ParseNumberText(t.mid(start, i - start), lx.num)) throw SyntaxFailure{};
        } else if (c == u'"') {
            ++i;
            QString s;
            for (;;) {
                if (i >= n) throw SyntaxFailure{};
                if (t[i] == u'"') {
                    // A doubled quote inside a string stands for one quote: "a""b" yields a"b.
                    // This has to be tested before the quote is taken as the end.
                    if (i + 1 < n && t[i + 1] == u'"') {
                        s += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                s += t[i++];
            }
            lx.tok = Tok::String;
            lx.text = std::move(s);
        } else if (c == u'#') {
            const qsizetype close = t.indexOf(u'#', i + 1);
            if (close < 0) throw SyntaxFailure{};
            lx.tok = Tok::Date;
            if (!ParseDateText(t.mid(i + 1, close - i - 1), lx.num)) throw SyntaxFailure{};
            i = close + 1;
        } else if (c.isLetter()) {
            // A word must start with a letter. An underscore may follow inside it, but a leading
            // one falls to the default case and is refused.
            const qsizetype start = i;
            while (i < n && isExprWordChar(t[i]))
                ++i;
            lx.text = t.mid(start, i - start).toString();
            lx.tok = keyword(lx.text);
        } else {
            ++i;
            switch (c.unicode()) {
            case u'(':
                lx.tok = Tok::LParen;
                break;
            case u')':
                lx.tok = Tok::RParen;
                break;
            case u',':
                lx.tok = Tok::Comma;
                break;
            case u'+':
                lx.tok = Tok::Plus;
                break;
            case u'-':
                lx.tok = Tok::Minus;
                break;
            case u'*':
                lx.tok = Tok::Star;
                break;
            case u'/':
                lx.tok = Tok::Slash;
                break;
            case u'\\':
                lx.tok = Tok::Backslash;
                break;
            case u'^':
                lx.tok = Tok::Caret;
                break;
            case u'&':
                lx.tok = Tok::Amp;
                break;
            case u'=':
                lx.tok = Tok::Eq;
                break;
            case u'<':
                // The two-character operators must be written without a space between. The
                // reversed "=<" gives Eq and then Lt, which the parser refuses because Lt cannot
                // start an operand.
                if (i < n && t[i] == u'>') {
                    lx.tok = Tok::Ne;
                    ++i;
                } else if (i < n && t[i] == u'=') {
                    lx.tok = Tok::Le;
                    ++i;
                } else {
                    lx.tok = Tok::Lt;
                }
                break;
            case u'>':
                if (i < n && t[i] == u'=') {
                    lx.tok = Tok::Ge;
                    ++i;
                } else {
                    lx.tok = Tok::Gt;
                }
                break;
            default:
                throw SyntaxFailure{};
            }
        }
        out.push_back(std::move(lx));
    }
}

// Builds one token list from all parts. A part with a negative operand is text to be scanned; any
// other part becomes a single Operand token, whatever its value will be.
std::vector<Lexeme> lexParts(const std::vector<ExprPart>& parts) {
    std::vector<Lexeme> out;
    for (size_t k = 0; k < parts.size(); ++k) {
        const ExprPart& p = parts[k];
        if (p.operand < 0) {
            lexRun(p.text, out);
            continue;
        }
        if (p.shape == OperandShape::Number) {
            // Its digits would have run into a word or number beside it.
            auto glued = [](QChar c) { return isExprWordChar(c) || c == u'.'; };
            // Only the characters directly beside the operand count, so a space is enough to
            // separate them. Two operands in a row pass here and are refused by the parser, which
            // finds no operator between them.
            if (k > 0 && parts[k - 1].operand < 0 && !parts[k - 1].text.isEmpty() &&
                glued(parts[k - 1].text.back()))
                throw SyntaxFailure{};
            if (k + 1 < parts.size() && parts[k + 1].operand < 0 && !parts[k + 1].text.isEmpty() &&
                glued(parts[k + 1].text.front()))
                throw SyntaxFailure{};
        }
        Lexeme lx;
        lx.tok = Tok::Operand;
        // The index of the part, not its operand number: the parser also needs the part's column
        // flag and value class.
        lx.part = int(k);
        out.push_back(std::move(lx));
    }
    // The closing End token lets the parser look at the current token without a bounds check.
    // Consuming it as an operand throws at once, so nothing is read beyond it.
    Lexeme end;
    end.tok = Tok::End;
    out.push_back(std::move(end));
    return out;
}

} // namespace

// Where the right operand of a numeric operation comes from: the stack, the instruction itself (a
// constant) or a column read right then.
enum class OperandFrom : uint8_t { Stack, Const, Column };

// Folds an operation and the source of its right operand into one number, so that evaluateNumeric
// needs a single switch. The factor 3 is the number of OperandFrom values: Add is 10, so Add with
// a column is 10 * 3 + 2 = 32. The last Op gives at most 83, well within a byte.
constexpr uint8_t NumCode(Op op, OperandFrom from) {
    return uint8_t(uint8_t(op) * 3 + uint8_t(from));
}

// An instruction of a numeric program: an operation with its right operand where it comes from
// (a constant or a column pushed just before it is taken along), or a push.
struct NumInstr {
    uint8_t code = 0; // NumCode(op, from); pushes: NumCode(Op::Const, Const), NumCode(Op::Column, Column)
    int32_t arg = 0;  // Column: the slot
    double k = 0;     // Const: the value
};

// What compile produces. After a syntax error code is empty and syntax is set; otherwise code
// leaves exactly one value on the stack, unless an error is raised on the way.
struct Expression::Program {
    std::vector<Instr> code;
    std::vector<NumInstr> numCode; // numeric programs: the same operations on plain doubles
    std::vector<Value> consts;
    // Errors prepared at compile time, which a Fail instruction throws when it is reached.
    std::vector<EScriptError> errors;
    std::unique_ptr<EScriptError> syntax;
    // The highest stack level the parser counted. It sizes the stack, which is then indexed
    // without checks, so it may be too high but must not be too low.
    int maxDepth = 1;
    // The operand or column number when the whole expression is just that one, otherwise -1.
    int loneOperand = -1;
    // Scratch space kept between evaluations to save allocations. It changes inside const methods,
    // and busy is a plain counter, so one expression must not be evaluated on two threads at once.
    mutable std::vector<Value> stack;
    mutable int busy = 0;
    // Programs of numbers, number columns, arithmetic and comparisons run on plain doubles.
    bool numeric = false;
    ValueKind numericKind = ValueKind::Number; // Boolean when the last operation compares
};

namespace {

// Recursive descent over the token list, writing postfix code into the program as it goes. It
// keeps references to the parts and the program, so both must outlive it.
class Parser {
public:
    Parser(const std::vector<ExprPart>& parts, std::vector<Lexeme> lexemes, Expression::Program& program)
        : m_parts(parts), m_lx(std::move(lexemes)), m_p(program) {}

    void parse() {
        expr();
        // Tokens left after a complete expression are an error: "1 2" stops here at the 2.
        if (peek() != Tok::End) throw SyntaxFailure{};
    }

private:
    Tok peek() const { return m_lx[m_pos].tok; }
    // The reference stays good while nested calls go on parsing, because the token list is not
    // changed after construction.
    const Lexeme& take() { return m_lx[m_pos++]; }
    void expect(Tok t) {
        if (peek() != t) throw SyntaxFailure{};
        ++m_pos;
    }

    // delta is the net change in stack height the instruction causes, and it must be right because
    // maxDepth is derived from it. For 1 + 2 * 3 the three pushes reach height 3, Mul goes back to
    // 2 and Add to 1, so maxDepth becomes 3.
    void emit(Op op, int delta, int32_t arg = 0, uint8_t aux = 0) {
        m_p.code.push_back(Instr{op, aux, arg});
        m_depth += delta;
        if (m_depth > m_p.maxDepth) m_p.maxDepth = m_depth;
    }
    void pushConst(Value v) {
        m_p.consts.push_back(std::move(v));
        emit(Op::Const, 1, int32_t(m_p.consts.size() - 1));
    }
    // Emits an error in the place of a value. It counts as a push, so the code around it stays
    // balanced. Since it raises only when reached, an error further left comes first: in 1 / 0 +
    // foo the division fails before the unknown name does.
    void fail(ScriptErrorCode code, const QString& name) {
        m_p.errors.emplace_back(code, name);
        emit(Op::Fail, 1, int32_t(m_p.errors.size() - 1));
    }

    // Counts one recursion level for as long as it lives, so each early return of the parsing
    // methods gives the level back.
    struct Nest {
        explicit Nest(int& d) : depth(d) {
            if (++depth > MaxNesting) throw SyntaxFailure{};
        }
        ~Nest() { --depth; }
        int& depth;
    };

    // Left-associative binary levels, loosest first.
    void expr() { binary(0); }

    // Parses one precedence level: the operand at the next tighter level, then any operators of
    // this level. Level numbers are indexes into the table below, and past its last row comes
    // unary.
    void binary(int level) {
        Nest nest(m_nesting);
        struct Level {
            Tok toks[6];
            Op ops[6];
            int count;
        };
        // The order of the rows is the precedence, loosest first. As Mod stands above the row of *
        // and /, 7 mod 4 * 2 is 7 mod 8, which is 7.
        static const Level levels[] = {
            {{Tok::Imp}, {Op::Imp}, 1},
            {{Tok::Eqv}, {Op::Eqv}, 1},
            {{Tok::Xor}, {Op::Xor}, 1},
            {{Tok::Or}, {Op::Or}, 1},
            {{Tok::And}, {Op::And}, 1},
            {{}, {}, 0}, // Not
            {{Tok::Eq, Tok::Ne, Tok::Lt, Tok::Gt, Tok::Le, Tok::Ge},
             {Op::Eq, Op::Ne, Op::Lt, Op::Gt, Op::Le, Op::Ge},
             6},
            {{Tok::Amp}, {Op::Concat}, 1},
            {{Tok::Plus, Tok::Minus}, {Op::Add, Op::Sub}, 2},
            {{Tok::Mod}, {Op::Mod}, 1},
            {{Tok::Backslash}, {Op::IntDiv}, 1},
            {{Tok::Star, Tok::Slash}, {Op::Mul, Op::Div}, 2},
        };
        constexpr int LevelCount = int(sizeof(levels) / sizeof(levels[0]));
        if (level == LevelCount) {
            unary();
            return;
        }
        if (levels[level].count == 0) { // Not binds looser than comparisons
            if (peek() == Tok::Not) {
                ++m_pos;
                // Staying on the same level allows "not not x". Not is accepted only here, so "a =
                // not b" is a syntax error: the right side of a comparison starts at a tighter
                // level.
                binary(level);
                emit(Op::Not, 0);
            } else {
                binary(level + 1);
            }
            return;
        }
        binary(level + 1);
        for (;;) {
            const Level& lv = levels[level];
            int found = -1;
            for (int k = 0; k < lv.count; ++k)
                if (peek() == lv.toks[k]) found = k;
            if (found < 0) return;
            ++m_pos;
            // The right operand is parsed one level tighter, which leaves a further operator of
            // this level to the loop and groups to the left: 10 - 4 - 3 is (10 - 4) - 3 = 3.
            // Comparisons chain the same way.
            binary(level + 1);
            emit(lv.ops[found], -1);
        }
    }

    // A sign binds looser than a power, because the operand of the sign includes it: -2 ^ 2 emits
    // 2, 2, Pow, Neg and gives -4.
    void unary() {
        Nest nest(m_nesting);
        if (peek() == Tok::Minus) {
            ++m_pos;
            unary();
            emit(Op::Neg, 0);
            return;
        }
        if (peek() == Tok::Plus) {
            ++m_pos;
            unary();
            // A plus sign emits nothing, so it does not turn its operand into a number.
            return;
        }
        power();
    }

    // Powers group to the left, because exponent takes a single operand and the loop takes the
    // next caret: 2 ^ 3 ^ 2 is 8 ^ 2 = 64.
    void power() {
        primary();
        while (peek() == Tok::Caret) {
            ++m_pos;
            exponent();
            emit(Op::Pow, -1);
        }
    }

    // Here a sign belongs to the exponent alone: 2 ^ -1 is 0.5, and 2 ^ -3 ^ 2 is (2 ^ -3) ^ 2.
    void exponent() {
        Nest nest(m_nesting);
        if (peek() == Tok::Minus) {
            ++m_pos;
            exponent();
            emit(Op::Neg, 0);
        } else if (peek() == Tok::Plus) {
            ++m_pos;
            exponent();
        } else {
            primary();
        }
    }

    // Arguments of a call after its "("; returns their count.
    int arguments() {
        int count = 0;
        if (peek() == Tok::RParen) {
            ++m_pos;
            return 0;
        }
        for (;;) {
            // Each argument leaves one value on the stack. After a comma another argument must
            // follow, so "f(1,)" is a syntax error.
            expr();
            ++count;
            if (peek() == Tok::Comma) {
                ++m_pos;
                continue;
            }
            expect(Tok::RParen);
            return count;
        }
    }

    // Parses a single operand: a literal, an operand place, a parenthesised expression or a name.
    // Any other token here, End included, means that an operand is absent.
    void primary() {
        Nest nest(m_nesting);
        const Lexeme& lx = take();
        switch (lx.tok) {
        case Tok::Number:
            pushConst(Value::number(lx.num));
            return;
        case Tok::String:
            pushConst(Value::text(lx.text));
            return;
        case Tok::Date:
            pushConst(Value::date(lx.num));
            return;
        case Tok::Operand: {
            const ExprPart& part = m_parts[size_t(lx.part)];
            if (part.column)
                emit(Op::Column, 1, part.operand, uint8_t(part.valueClass));
            else
                emit(Op::Operand, 1, part.operand);
            return;
        }
        case Tok::LParen:
            expr();
            expect(Tok::RParen);
            return;
        case Tok::Ident:
            identifier(lx.text);
            return;
        default:
            throw SyntaxFailure{};
        }
    }

    // Resolves a word that is no operator, without regard to case. Names cause no syntax error by
    // themselves; apart from true( and false(, a wrong use becomes a Fail instruction, so the
    // expression still compiles.
    void identifier(const QString& name) {
        auto is = [&](const char16_t* s) { return name.compare(QStringView(s), Qt::CaseInsensitive) == 0; };
        const bool call = peek() == Tok::LParen;
        if (is(u"true") || is(u"false")) {
            if (call) throw SyntaxFailure{};
            pushConst(Value::boolean(is(u"true")));
            return;
        }
        if (is(u"date") || is(u"now")) {
            if (call) {
                ++m_pos;
                // Arguments have to be parsed to find the closing parenthesis, and that emits
                // code. On a wrong call this code is cut off again and the height restored, so
                // that only the Fail remains. A syntax error within the arguments still fails the
                // whole expression.
                const size_t mark = m_p.code.size();
                const int depth = m_depth;
                if (arguments() != 0) {
                    m_p.code.resize(mark);
                    m_depth = depth;
                    fail(ScriptErrorCode::InvalidCall, name);
                    return;
                }
            }
            emit(is(u"date") ? Op::Today : Op::Now, 1);
            return;
        }
        if (is(u"datepart")) {
            if (!call) {
                fail(ScriptErrorCode::InvalidCall, name);
                return;
            }
            ++m_pos;
            const size_t mark = m_p.code.size();
            const int depth = m_depth;
            const int count = arguments();
            // Interval and date are required; the first day of the week and the first week of the
            // year are optional.
            if (count < 2 || count > 4) {
                m_p.code.resize(mark);
                m_depth = depth;
                fail(ScriptErrorCode::InvalidCall, name);
                return;
            }
            // Takes count values and pushes one. The count goes into aux because the evaluator has
            // to know how many to take.
            emit(Op::DatePart, 1 - count, 0, uint8_t(count));
            return;
        }
        // Outside the language: an error when reached, and its arguments are never run.
        if (call) {
            ++m_pos;
            const size_t mark = m_p.code.size();
            const int depth = m_depth;
            arguments();
            m_p.code.resize(mark);
            m_depth = depth;
            fail(ScriptErrorCode::TypeMismatch, name);
            return;
        }
        fail(ScriptErrorCode::Undefined, name);
    }

    const std::vector<ExprPart>& m_parts;
    std::vector<Lexeme> m_lx;
    size_t m_pos = 0;
    Expression::Program& m_p;
    int m_depth = 0;
    int m_nesting = 0;
};

// ---- operators ------------------------------------------------------------------------------

[[noreturn]] [[gnu::noinline, gnu::cold]] void raise(ScriptErrorCode code) {
    throw EScriptError(code);
}

// Infinity and NaN are both reported as an overflow, so neither is passed on as a result.
inline void checkFinite(double v) {
    if (!std::isfinite(v)) [[unlikely]]
        raise(ScriptErrorCode::Overflow);
}

// Addition when the operands are not both numbers. Two texts are joined, and a text with Empty
// stays as it is; every other pair is added as numbers, a text with a number included.
void slowAdd(Value& a, const Value& b) {
    if (a.kind == ValueKind::String && b.kind == ValueKind::String) {
        a.str += b.str;
        return;
    }
    if (a.kind == ValueKind::String && b.kind == ValueKind::Empty) return;
    if (a.kind == ValueKind::Empty && b.kind == ValueKind::String) {
        a = b;
        return;
    }
    // True when exactly one side is a date: a date plus a number is a date, while two dates add up
    // to a plain number.
    const bool date = (a.kind == ValueKind::Date) != (b.kind == ValueKind::Date);
    const double r = ToNumber(a) + ToNumber(b);
    checkFinite(r);
    if (date) {
        if (!DaysInRange(r)) throw EScriptError(ScriptErrorCode::Overflow);
        a.kind = ValueKind::Date;
        a.num = r;
    } else {
        a.setNumber(r);
    }
}

void slowSub(Value& a, const Value& b) {
    // Only a date minus something else stays a date. Date minus date gives the number of days
    // between them, and number minus date is a number.
    const bool date = a.kind == ValueKind::Date && b.kind != ValueKind::Date;
    const double r = ToNumber(a) - ToNumber(b);
    checkFinite(r);
    if (date) {
        if (!DaysInRange(r)) throw EScriptError(ScriptErrorCode::Overflow);
        a.kind = ValueKind::Date;
        a.num = r;
    } else {
        a.setNumber(r);
    }
}

// Zero divided by zero raises Overflow, any other number divided by zero DivisionByZero. A
// quotient too large for a double, such as 1e308 / 0.1, is an Overflow as well.
double divide(double x, double y) {
    if (y == 0)
        throw EScriptError(x == 0 || std::isnan(x) ? ScriptErrorCode::Overflow
                                                   : ScriptErrorCode::DivisionByZero);
    const double r = x / y;
    checkFinite(r);
    return r;
}

double power(double x, double y) {
    const double r = std::pow(x, y);
    // pow gives NaN where there is no real result, as for (-8) ^ 0.5. This must be tested before
    // checkFinite, which would report it as an overflow.
    if (std::isnan(r)) throw EScriptError(ScriptErrorCode::InvalidCall);
    checkFinite(r);
    return r;
}

int compareNumbers(double x, double y) {
    return x < y ? -1 : x > y ? 1 : 0;
}

// A text against a non-text: numeric (or date) text compares as its value; any other text is
// greater than every number.
int compareTextWith(const QString& s, const Value& o) {
    double d = 0;
    // Empty equals only the empty text. It is handled before any parsing, so "0" compares greater
    // than Empty rather than equal to it.
    if (o.kind == ValueKind::Empty) return s.isEmpty() ? 0 : 1;
    // Against a date the text is tried as a date first, and only then as a number of days.
    if (o.kind == ValueKind::Date && ParseDateText(s, d)) return compareNumbers(d, o.num);
    if (ParseNumberText(s, d)) return compareNumbers(d, o.num);
    return 1;
}

// An operand of a logical operator: either a Boolean or a 32-bit integer. As bits, true is -1 with
// every bit set, so true And 6 gives 6.
struct Logical {
    bool isBool = false;
    bool b = false;
    int32_t n = 0;
    int32_t bits() const { return isBool ? (b ? -1 : 0) : n; }
};

Logical toLogical(const Value& v) {
    Logical l;
    if (v.kind == ValueKind::Boolean) {
        l.isBool = true;
        l.b = v.num != 0;
        return l;
    }
    if (v.kind == ValueKind::String) {
        const QString t = v.str.trimmed();
        if (t.compare(u"true"_s, Qt::CaseInsensitive) == 0 ||
            t.compare(u"false"_s, Qt::CaseInsensitive) == 0) {
            l.isBool = true;
            // The text is known to be "true" or "false" here, so its length tells them apart.
            l.b = t.size() == 4;
            return l;
        }
    }
    l.n = ToLong(v);
    return l;
}

// Two Booleans give a Boolean; as soon as one side is an integer, the operation works bit by bit
// and gives a number: 6 And 3 is 2. The result replaces a. The default branches are Imp, "not x or
// y".
void logical(Op op, Value& a, const Value& b) {
    const Logical x = toLogical(a), y = toLogical(b);
    if (x.isBool && y.isBool) {
        bool r = false;
        switch (op) {
        case Op::And:
            r = x.b && y.b;
            break;
        case Op::Or:
            r = x.b || y.b;
            break;
        case Op::Xor:
            r = x.b != y.b;
            break;
        case Op::Eqv:
            r = x.b == y.b;
            break;
        default:
            r = !x.b || y.b;
            break;
        }
        a.setBoolean(r);
        return;
    }
    const int32_t p = x.bits(), q = y.bits();
    int32_t r = 0;
    switch (op) {
    case Op::And:
        r = p & q;
        break;
    case Op::Or:
        r = p | q;
        break;
    case Op::Xor:
        r = p ^ q;
        break;
    case Op::Eqv:
        r = ~(p ^ q);
        break;
    default:
        r = ~p | q;
        break;
    }
    a.setNumber(r);
}

// Weekday 1..7 counted from the given first day of the week (1 Sunday .. 7 Saturday).
int weekday(QDate d, int firstDay) {
    const int sundayBased = d.dayOfWeek() % 7 + 1; // Sunday 1 .. Saturday 7
    // Adding 7 keeps the remainder from going negative. With Monday first (2), a Sunday (1) gives
    // (1 - 2 + 7) % 7 + 1 = 7 and a Wednesday (4) gives 3.
    return (sundayBased - firstDay + 7) % 7 + 1;
}

// The first day of week 1 of a year.
QDate firstWeekStart(int year, int firstDay, int firstWeek) {
    const QDate jan1(year, 1, 1);
    const int before = weekday(jan1, firstDay) - 1; // days of its week before 1 January
    const QDate weekOfJan1 = jan1.addDays(-before);
    switch (firstWeek) {
    case 2: // the first week with at least four days in the year
        // 7 - before is the number of days the week of 1 January has in the new year. With Monday
        // first and 1 January on a Friday, before is 4 and only 3 days remain, so week 1 starts on
        // 4 January.
        return 7 - before >= 4 ? weekOfJan1 : weekOfJan1.addDays(7);
    case 3: // the first full week
        return before == 0 ? jan1 : weekOfJan1.addDays(7);
    default: // the week of 1 January
        return weekOfJan1;
    }
}

int weekOfYear(QDate d, int firstDay, int firstWeek) {
    QDate start = firstWeekStart(d.year(), firstDay, firstWeek);
    // Days before week 1 are counted on from the first week of the year before. This cannot happen
    // in the default mode, where week 1 starts on or before 1 January.
    if (d < start) start = firstWeekStart(d.year() - 1, firstDay, firstWeek);
    return int(start.daysTo(d) / 7) + 1;
}

// args points at the first argument on the evaluation stack, with count from 2 to 4 as checked by
// the parser. The interval is matched in lower case, and an unknown one raises InvalidCall.
double datePart(const Value* args, int count) {
    const QString interval = ToText(args[0]).toLower();
    const QDateTime dt = DateTimeFromDays(ToDate(args[1]));
    int firstDay = 1, firstWeek = 1;
    if (count > 2) {
        firstDay = ToLong(args[2]);
        // Zero selects the default, here and for the first week. Both settings are checked even
        // when the interval makes no use of them.
        if (firstDay == 0) firstDay = 1;
        if (firstDay < 1 || firstDay > 7) throw EScriptError(ScriptErrorCode::InvalidCall, u"DatePart"_s);
    }
    if (count > 3) {
        firstWeek = ToLong(args[3]);
        if (firstWeek == 0) firstWeek = 1;
        if (firstWeek < 1 || firstWeek > 3) throw EScriptError(ScriptErrorCode::InvalidCall, u"DatePart"_s);
    }
    const QDate d = dt.date();
    const QTime t = dt.time();
    if (interval == u"yyyy") return d.year();
    // Integer division groups the months by three: May gives (5 - 1) / 3 + 1 = 2.
    if (interval == u"q") return (d.month() - 1) / 3 + 1;
    if (interval == u"m") return d.month();
    if (interval == u"y") return d.dayOfYear();
    if (interval == u"d") return d.day();
    if (interval == u"w") return weekday(d, firstDay);
    if (interval == u"ww") return weekOfYear(d, firstDay, firstWeek);
    if (interval == u"h") return t.hour();
    // Minutes use "n", because "m" is the month.
    if (interval == u"n") return t.minute();
    if (interval == u"s") return t.second();
    throw EScriptError(ScriptErrorCode::InvalidCall, u"DatePart"_s);
}

// Size of the fixed array in evaluateNumeric. Programs that need more keep to the general loop.
constexpr int NumericStack = 32;

// Decides whether the program can run on plain doubles and, if so, writes numCode. One instruction
// outside the list is enough to return with numeric still false. A new numeric operation must be
// added here and in evaluateNumeric and numericOp alike.
void markNumeric(Expression::Program& p) {
    if (p.code.empty() || p.maxDepth > NumericStack) return;
    for (const Instr& in : p.code) {
        switch (in.op) {
        case Op::Const:
            if (p.consts[size_t(in.arg)].kind != ValueKind::Number) return;
            break;
        case Op::Column:
            if (ValueClass(in.aux) != ValueClass::Number) return;
            break;
        case Op::Neg:
        case Op::Pow:
        case Op::Mul:
        case Op::Div:
        case Op::IntDiv:
        case Op::Mod:
        case Op::Add:
        case Op::Sub:
        case Op::Eq:
        case Op::Ne:
        case Op::Lt:
        case Op::Gt:
        case Op::Le:
        case Op::Ge:
            break;
        default:
            return;
        }
    }
    // Comparisons leave -1 or 0 as a double, which further arithmetic can use directly. Only the
    // last operation decides whether the result is a Boolean.
    const Op last = p.code.back().op;
    p.numeric = true;
    p.numericKind = last >= Op::Eq && last <= Op::Ge ? ValueKind::Boolean : ValueKind::Number;
    // A constant or a column pushed right before a binary operation becomes its operand: half the
    // steps, and the column is read where it was read before, just before the operation.
    const auto binaryOp = [](Op op) { return op != Op::Const && op != Op::Column && op != Op::Neg; };
    for (size_t i = 0; i < p.code.size(); ++i) {
        const Instr& in = p.code[i];
        NumInstr n;
        if (in.op == Op::Const || in.op == Op::Column) {
            const OperandFrom from = in.op == Op::Const ? OperandFrom::Const : OperandFrom::Column;
            n.arg = in.arg;
            n.k = in.op == Op::Const ? p.consts[size_t(in.arg)].num : 0;
            // A value pushed right before a binary operation is its right operand, so the two
            // merge and ++i skips the operation. For 1 + 2 * 3 the code 1, 2, 3, Mul, Add becomes
            // push 1, push 2, Mul with 3, Add from the stack. Neg has a single operand and
            // therefore does not merge.
            if (i + 1 < p.code.size() && binaryOp(p.code[i + 1].op)) {
                n.code = NumCode(p.code[++i].op, from);
            } else {
                n.code = NumCode(in.op, from);
            }
        } else {
            n.code = NumCode(in.op, OperandFrom::Stack);
        }
        p.numCode.push_back(n);
    }
}

int32_t roundLong(double d) {
    // Rounds to the nearest integer, halves to the even one in the default rounding mode: 2.5
    // gives 2 and 3.5 gives 4. Rounding comes before the range test, so 2147483647.4 is still
    // accepted.
    const double r = std::nearbyint(d);
    // Written as a negated range so that NaN, which fails both comparisons, raises as well.
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) raise(ScriptErrorCode::Overflow);
    return int32_t(r);
}

// One numeric operation, as the general loop does it for two numbers.
template <Op O> [[gnu::always_inline]] inline double numericOp(double x, double y) {
    if constexpr (O == Op::Add || O == Op::Sub || O == Op::Mul) {
        const double r = O == Op::Add ? x + y : O == Op::Sub ? x - y : x * y;
        checkFinite(r);
        return r;
    } else if constexpr (O == Op::Div) {
        return divide(x, y);
    } else if constexpr (O == Op::Pow) {
        return power(x, y);
    } else if constexpr (O == Op::IntDiv || O == Op::Mod) {
        const int64_t a = roundLong(x), b = roundLong(y);
        if (b == 0) raise(ScriptErrorCode::DivisionByZero);
        const int64_t r = O == Op::Mod ? a % b : a / b;
        if (r > INT32_MAX) raise(ScriptErrorCode::Overflow);
        return double(r);
    } else {
        const int c = compareNumbers(x, y);
        const bool r = O == Op::Eq   ? c == 0
                       : O == Op::Ne ? c != 0
                       : O == Op::Lt ? c < 0
                       : O == Op::Gt ? c > 0
                       : O == Op::Le ? c <= 0
                                     : c >= 0;
        // True is -1, the same number the logical operators use for it.
        return r ? -1 : 0;
    }
}

// A number column's value (empty: 0); false when it holds something else.
[[gnu::always_inline]] inline bool readNumber(ExprHost& host, Value& cell, int32_t slot, double& out) {
    // The caller's cell is used for one column after another, so that not every read needs a new
    // Value.
    host.column(slot, cell);
    if (cell.kind == ValueKind::Number)
        out = cell.num;
    else if (cell.kind == ValueKind::Empty)
        out = 0;
    else
        return false;
    return true;
}

// The same operations as the general loop, for numbers only; false when a column turns out
// to hold something else, so the general loop runs instead (columns are read without effects).
bool evaluateNumeric(const Expression::Program& p, ExprHost& host, double& result) {
    // Left uninitialised on purpose of speed is not needed to know; what matters is that each slot
    // is written by a push before an operation reads it, and markNumeric has bounded the height.
    double st[NumericStack];
    int sp = 0;
    Value cell;
    for (const NumInstr& in : p.numCode) {
        double b;
        switch (in.code) {
        case NumCode(Op::Const, OperandFrom::Const):
            st[sp++] = in.k;
            break;
        case NumCode(Op::Column, OperandFrom::Column):
            if (!readNumber(host, cell, in.arg, st[sp])) return false;
            ++sp;
            break;
        case NumCode(Op::Neg, OperandFrom::Stack):
            st[sp - 1] = -st[sp - 1];
            break;
// Generates three cases per operation, one for each source of the right operand. Only the stack
// form lowers sp; the other two overwrite the left operand in place.
#define KVO_NUMERIC_OPERATION(OP)                                                                            \
    case NumCode(Op::OP, OperandFrom::Stack):                                                                \
        b = st[--sp];                                                                                        \
        st[sp - 1] = numericOp<Op::OP>(st[sp - 1], b);                                                       \
        break;                                                                                               \
    case NumCode(Op::OP, OperandFrom::Const):                                                                \
        st[sp - 1] = numericOp<Op::OP>(st[sp - 1], in.k);                                                    \
        break;                                                                                               \
    case NumCode(Op::OP, OperandFrom::Column):                                                               \
        if (!readNumber(host, cell, in.arg, b)) return false;                                                \
        st[sp - 1] = numericOp<Op::OP>(st[sp - 1], b);                                                       \
        break;
            KVO_NUMERIC_OPERATION(Add)
            KVO_NUMERIC_OPERATION(Sub)
            KVO_NUMERIC_OPERATION(Mul)
            KVO_NUMERIC_OPERATION(Div)
            KVO_NUMERIC_OPERATION(Pow)
            KVO_NUMERIC_OPERATION(IntDiv)
            KVO_NUMERIC_OPERATION(Mod)
            KVO_NUMERIC_OPERATION(Eq)
            KVO_NUMERIC_OPERATION(Ne)
            KVO_NUMERIC_OPERATION(Lt)
            KVO_NUMERIC_OPERATION(Gt)
            KVO_NUMERIC_OPERATION(Le)
            KVO_NUMERIC_OPERATION(Ge)
#undef KVO_NUMERIC_OPERATION
        default:
            return false; // not made by markNumeric
        }
    }
    result = st[0];
    return true;
}

} // namespace

// Returns -1, 0 or 1. Two texts compare by character code and with case, so "B" comes before "a".
// With text on one side only, compareTextWith decides, and its sign is turned when the text is on
// the right.
int CompareValues(const Value& a, const Value& b) {
    const bool as = a.kind == ValueKind::String, bs = b.kind == ValueKind::String;
    if (as && bs) {
        const int c = a.str.compare(b.str, Qt::CaseSensitive);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (as) return compareTextWith(a.str, b);
    if (bs) return -compareTextWith(b.str, a);
    return compareNumbers(a.num, b.num);
}

// These are defaulted here because Program is a complete type only in this place. An expression
// that was default-constructed or moved from has no program: it is not valid, and evaluating it
// raises a syntax error.
Expression::Expression() = default;
Expression::~Expression() = default;
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;

// Does not raise on bad syntax; the caller can ask valid or wait for the error at evaluation.
// Lexing happens inside the try as well, so its failures take the same way.
Expression Expression::compile(const std::vector<ExprPart>& parts) {
    Expression e;
    e.m_program = std::make_unique<Program>();
    try {
        Parser parser(parts, lexParts(parts), *e.m_program);
        parser.parse();
        // Parentheses and a plus sign emit no code, so "(x)" also counts as a lone operand.
        const auto& code = e.m_program->code;
        if (code.size() == 1 && (code[0].op == Op::Operand || code[0].op == Op::Column))
            e.m_program->loneOperand = code[0].arg;
        e.m_program->stack.resize(size_t(e.m_program->maxDepth));
        // Has to come after parsing, since it needs the complete code and the final maxDepth.
        markNumeric(*e.m_program);
    } catch (const SyntaxFailure&) {
        // Drops the half-written code. As markNumeric was not reached, numeric is still false and
        // evaluation goes to the general loop, which raises the stored error.
        e.m_program->code.clear();
        e.m_program->syntax = std::make_unique<EScriptError>(ScriptErrorCode::Syntax);
    }
    return e;
}

Expression Expression::compile(QStringView text) {
    std::vector<ExprPart> parts(1);
    parts[0].text = text.toString();
    return compile(parts);
}

// Concerns syntax only: an expression with an unknown name is valid and raises when it is
// evaluated.
bool Expression::valid() const {
    return m_program && !m_program->syntax;
}

int Expression::loneOperand() const {
    return m_program ? m_program->loneOperand : -1;
}

void Expression::evaluate(ExprHost& host, Value& out, OperandHost* operands) const {
    if (!m_program) throw EScriptError(ScriptErrorCode::Syntax);
    const Program& p = *m_program;
    // A program that did not parse has no numeric form.
    if (double r = 0; p.numeric && evaluateNumeric(p, host, r)) [[likely]] {
        out.kind = p.numericKind;
        out.num = r;
        // Removes text that an earlier result may have left in out.
        out.str.clear();
        return;
    }
    evaluateGeneral(host, out, operands);
}

// Runs any program, with values of every kind. Binary operations take a from the second slot, b
// from the top, and leave the result in a. b stays readable after sp is lowered, because the slot
// itself is not destroyed.
void Expression::evaluateGeneral(ExprHost& host, Value& out, OperandHost* operands) const {
    const Program& p = *m_program;
    if (p.syntax) throw *p.syntax;

    // The scratch stack is reused; a nested evaluation of the same program gets its own.
    std::vector<Value> local;
    Value* st = p.stack.data();
    // The host may evaluate this same expression again while it supplies a column or an operand. A
    // shared stack would then overwrite values still in use, so the inner run works on a local
    // one.
    if (p.busy != 0) [[unlikely]] {
        local.resize(size_t(p.maxDepth));
        st = local.data();
    }
    ++p.busy;
    // Lowers busy on every way out, exceptions included; otherwise later evaluations would go on
    // allocating a local stack.
    struct Release {
        int& busy;
        ~Release() { --busy; }
    } release{p.busy};

    int sp = 0;
    for (const Instr& in : p.code) {
        switch (in.op) {
        case Op::Const:
            st[sp++] = p.consts[size_t(in.arg)];
            break;
        case Op::Column: {
            Value& v = st[sp++];
            host.column(in.arg, v);
            // Makes the value fit the class of its column: an empty number becomes 0, an empty
            // date EmptyDate, and in a text column anything else becomes text. Later operations
            // then see the kind the class promises for an empty cell.
            switch (ValueClass(in.aux)) {
            case ValueClass::Number:
                if (v.kind == ValueKind::Empty) v.setNumber(0);
                break;
            case ValueClass::Date:
                if (v.kind == ValueKind::Empty) {
                    v.kind = ValueKind::Date;
                    v.num = EmptyDate;
                }
                break;
            case ValueClass::Text:
                if (v.kind != ValueKind::String) {
                    v.str = ToText(v);
                    v.kind = ValueKind::String;
                }
                break;
            }
            break;
        }
        case Op::Operand:
            // An expression with operand places needs an operand host; without one it raises here,
            // even though it compiled.
            if (!operands) raise(ScriptErrorCode::Syntax);
            operands->operand(in.arg, st[sp++]);
            break;
        case Op::Neg: {
            Value& a = st[sp - 1];
            if (a.kind == ValueKind::Number)
                a.num = -a.num;
            else
                a.setNumber(-ToNumber(a));
            break;
        }
        case Op::Not: {
            Value& a = st[sp - 1];
            const Logical l = toLogical(a);
            if (l.isBool)
                a.setBoolean(!l.b);
            else
                a.setNumber(~l.n);
            break;
        }
        case Op::Add: {
            Value& a = st[sp - 2];
            const Value& b = st[--sp];
            if (a.kind == ValueKind::Number && b.kind == ValueKind::Number) {
                a.num += b.num;
                checkFinite(a.num);
            } else {
                slowAdd(a, b);
            }
            break;
        }
        case Op::Sub: {
            Value& a = st[sp - 2];
            const Value& b = st[--sp];
            if (a.kind == ValueKind::Number && b.kind == ValueKind::Number) {
                a.num -= b.num;
                checkFinite(a.num);
            } else {
                slowSub(a, b);
            }
            break;
        }
        case Op::Mul: {
            Value& a = st[sp - 2];
            const Value& b = st[--sp];
            const double r = a.kind == ValueKind::Number && b.kind == ValueKind::Number
                                 ? a.num * b.num
                                 : ToNumber(a) * ToNumber(b);
            checkFinite(r);
            a.setNumber(r);
            break;
        }
        case Op::Div: {
            Value& a = st[sp - 2];
            const Value& b = st[--sp];
            a.setNumber(divide(ToNumber(a), ToNumber(b)));
            break;
        }
        case Op::Pow: {
            Value& a = st[sp - 2];
            const Value& b = st[--sp];
            a.setNumber(power(ToNumber(a), ToNumber(b)));
            break;
        }
        case Op::IntDiv:
        case Op::Mod: {
            Value& a = st[sp - 2];
            const Value& b = st[--sp];
            // The same rules as the whole-number branch of numericOp, 64-bit step included. The
            // two must be changed together.
            const int64_t x = ToLong(a), y = ToLong(b);
            if (y == 0) throw EScriptError(ScriptErrorCode::DivisionByZero);
            const int64_t r = in.op == Op::Mod ? x % y : x / y;
            if (r > INT32_MAX) throw EScriptError(ScriptErrorCode::Overflow);
            a.setNumber(double(r));
            break;
        }
        case Op::Concat: {
            Value& a = st[sp - 2];
            const Value& b = st[--sp];
            // Joins both sides as text whatever their kinds, where Add would calculate with
            // numbers. The text is built apart because a is still being read.
            QString s = ToText(a);
            s += ToText(b);
            a.kind = ValueKind::String;
            a.str = std::move(s);
            break;
        }
        case Op::Eq:
        case Op::Ne:
        case Op::Lt:
        case Op::Gt:
        case Op::Le:
        case Op::Ge: {
            Value& a = st[sp - 2];
            const Value& b = st[--sp];
            const int c = a.kind == ValueKind::Number && b.kind == ValueKind::Number
                              ? compareNumbers(a.num, b.num)
                              : CompareValues(a, b);
            bool r = false;
            switch (in.op) {
            case Op::Eq:
                r = c == 0;
                break;
            case Op::Ne:
                r = c != 0;
                break;
            case Op::Lt:
                r = c < 0;
                break;
            case Op::Gt:
                r = c > 0;
                break;
            case Op::Le:
                r = c <= 0;
                break;
            default:
                r = c >= 0;
                break;
            }
            a.setBoolean(r);
            break;
        }
        case Op::And:
        case Op::Or:
        case Op::Xor:
        case Op::Eqv:
        case Op::Imp: {
            Value& a = st[sp - 2];
            const Value& b = st[--sp];
            // Both sides have been evaluated by now, so there is no short cut: an error on the
            // right is raised even when the left side already decides the result.
            logical(in.op, a, b);
            break;
        }
        case Op::Today: {
            Value& v = st[sp++];
            v.kind = ValueKind::Date;
            v.num = host.today();
            break;
        }
        case Op::Now: {
            Value& v = st[sp++];
            v.kind = ValueKind::Date;
            v.num = host.now();
            break;
        }
        case Op::DatePart: {
            const int count = in.aux;
            // Moves down to the first argument, so st + sp is the argument list in written order;
            // the result then takes the place of that argument.
            sp -= count;
            const double r = datePart(st + sp, count);
            st[sp++].setNumber(r);
            break;
        }
        case Op::Fail:
            throw p.errors[size_t(in.arg)];
        }
    }
    // The parser keeps the stack balanced, so the result is the only value left and lies in the
    // first slot.
    Value& top = st[0];
    out.kind = top.kind;
    out.num = top.num;
    // The text is moved out instead of copied, which is fine because the slot is filled afresh
    // before it is next read. For other kinds the text is cleared, so that out carries nothing
    // from an earlier result.
    if (top.kind == ValueKind::String)
        out.str = std::move(top.str);
    else
        out.str.clear();
}

// The local date, read from the clock at each call.
double ExprHost::today() {
    return DaysFromDate(QDate::currentDate());
}

// The local date and time. Each use in an expression asks anew, so two of them may differ
// slightly.
double ExprHost::now() {
    return DaysFromDateTime(QDateTime::currentDateTime());
}

} // namespace kvo::script
