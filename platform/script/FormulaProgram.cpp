/*
 * Turns a formula into tokens, replaces its calls, system variables and column labels by atoms,
 * and hands what remains to Expression as text runs mixed with operands. Compiling happens once;
 * evaluation then runs for one record at a time against a FormulaHost. An Evaluation computes an
 * atom when the expression or an error text first asks for it and keeps the value in a State until
 * the evaluation ends. The result is converted to the target column's kind, or the outcome says to
 * keep the column as it was. Small helpers for relation strings and for renaming a module inside a
 * formula follow the same spelling rules.
 */
#include "platform/script/FormulaProgram.h"

#include "platform/base/Currency.h"
#include "platform/script/FormulaCalls.h"

#include <algorithm>
#include <cmath>

namespace kvo::script {

// A piece of text to render: a run of text or an atom's text (the compiled formula holds them).
struct Piece {
    QString text;
    int atom = -1;
};
using Pieces = std::vector<Piece>;

namespace {

// ---- tokens -----------------------------------------------------------------------------

bool isWordChar(QChar c, bool percentSeparates) {
    // Decides what glues together into one token. The point is a word character, so 订单.金额 stays
    // one token, and so are the quote and &, which keeps "abc" and &年 whole. Everything above }
    // counts as a word character too, which lets Chinese labels through without a table.
    const char16_t u = c.unicode();
    if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')) return true;
    if (u > u'}') return true;
    switch (u) {
    case u'"':
    case u'&':
    case u'\'':
    case u'.':
    case u':':
    case u'_':
    case u'{':
    case u'}':
        return true;
    case u'%':
        return !percentSeparates;
    default:
        return false;
    }
}

// A token of the formula: text, or an operand made from a resolved piece (atom).
struct FormulaToken {
    QString text;
    int atom = -1;
    // An atom matches no text and no name, so a resolved operand can't be mistaken for a bracket,
    // a comma or a function name.
    bool isText(QStringView t) const { return atom < 0 && text == t; }
    bool isName(QStringView name) const { return atom < 0 && text.compare(name, Qt::CaseInsensitive) == 0; }
};

// Neighbouring runs are merged and empty ones dropped, so a list built here has no two text pieces
// in a row. The expression parser then sees DatePart( as one run, and trimming can stop at the
// first atom.
void appendText(Pieces& ps, const QString& text) {
    if (text.isEmpty()) return;
    if (!ps.empty() && ps.back().atom < 0)
        ps.back().text += text;
    else
        ps.push_back(Piece{text, -1});
}

// The separator goes between tokens, on both sides of an atom as well. An empty one rebuilds
// operators such as <> from their two characters; a blank keeps the words of a filter apart.
Pieces joinTokens(const std::vector<FormulaToken>& toks, size_t from, size_t to, const QString& sep) {
    Pieces ps;
    for (size_t i = from; i < to; ++i) {
        if (i > from) appendText(ps, sep);
        if (toks[i].atom >= 0)
            ps.push_back(Piece{QString(), toks[i].atom});
        else
            appendText(ps, toks[i].text);
    }
    return ps;
}

// Trims blanks at the outer ends only. A run of nothing but blanks is removed, and an atom ends
// the trimming because its value is not known yet.
void trimPieces(Pieces& ps) {
    while (!ps.empty() && ps.front().atom < 0) {
        QString& t = ps.front().text;
        qsizetype k = 0;
        while (k < t.size() && t[k].isSpace())
            ++k;
        t.remove(0, k);
        if (!t.isEmpty()) break;
        ps.erase(ps.begin());
    }
    while (!ps.empty() && ps.back().atom < 0) {
        QString& t = ps.back().text;
        qsizetype k = t.size();
        while (k > 0 && t[k - 1].isSpace())
            --k;
        t.truncate(k);
        if (!t.isEmpty()) break;
        ps.pop_back();
    }
}

// Splits at a character inside the text runs. keepEmptyLast false drops an empty last piece
// (the way lists of pairs are read).
std::vector<Pieces> splitPieces(const Pieces& ps, QChar sep, bool keepEmptyLast) {
    // Starting with one empty list makes each separator open the next: "a,,b" gives three lists,
    // the middle one empty. Atoms are moved over whole, so a separator inside an atom's value
    // can't split anything.
    std::vector<Pieces> out(1);
    for (const Piece& p : ps) {
        if (p.atom >= 0) {
            out.back().push_back(p);
            continue;
        }
        const QStringList parts = p.text.split(sep);
        for (qsizetype k = 0; k < parts.size(); ++k) {
            if (k > 0) out.emplace_back();
            appendText(out.back(), parts[k]);
        }
    }
    // With keepEmptyLast false, "x=a|" gives one pair and an empty argument gives none.
    if (!keepEmptyLast && out.back().empty()) out.pop_back();
    return out;
}

// Resolves every call of a function, last call first: fn makes the atom of the call from the
// tokens between its parentheses, which then replaces the whole call.
template <class Fn> void resolveCalls(std::vector<FormulaToken>& toks, const QString& name, Fn fn) {
    // Going backwards resolves an inner call before the outer one of the same name, so the outer
    // call finds a single atom in its place. It also keeps i valid, since tokens are erased only
    // behind it.
    for (size_t i = toks.size(); i-- > 0;) {
        if (!toks[i].isName(name)) continue;
        const size_t close =
            CallClose(toks.size(), i, name, [&](size_t k, QStringView t) { return toks[k].isText(t); });
        // i + 1 is the opening bracket, so the arguments are the half-open range from i + 2 to
        // close. For IIF ( A , 1 , 2 ) at 0 that is 2 to 7; afterwards tokens 1 to 7 are erased
        // and one atom token is left.
        const int atom = fn(i + 2, close);
        toks[i] = FormulaToken{QString(), atom};
        toks.erase(toks.begin() + qsizetype(i) + 1, toks.begin() + qsizetype(close) + 1);
    }
}

// Kinds that are neither numbers nor dates fall to Text, including those that take no formula;
// IsComputedKind relies on this.
ValueClass classOf(ColumnKind k) {
    switch (k) {
    case ColumnKind::Integer:
    case ColumnKind::LargeInt:
    case ColumnKind::Float:
    case ColumnKind::Currency:
        return ValueClass::Number;
    case ColumnKind::Date:
    case ColumnKind::Time:
    case ColumnKind::DateTime:
        return ValueClass::Date;
    default:
        return ValueClass::Text;
    }
}

bool isDateKind(ColumnKind k) {
    return classOf(k) == ValueClass::Date;
}

// Thrown inside an evaluation when an error was ignored: the target keeps its value.
struct Ignored {};

QString decimalText(double v) {
    // The finite test comes first because infinities and NaN must not reach Currency; they and
    // large values are written by NumberText.
    if (std::isfinite(v) && std::fabs(v) < 9.2e14) return Currency::fromDouble(v).toPlainString();
    return NumberText(v);
}

} // namespace

// ---- the compiled formula ----------------------------------------------------------------

struct Segment {
    // Kept beside the compiled expression because error messages, and IIF values taken as plain
    // text, are rendered from the pieces with the record's values filled in.
    Pieces pieces;
    Expression expr;
};

// One value of an IIF. The mode is settled when compiling: Expr is evaluated, Text is rendered,
// Date is a constant already parsed, and Empty leaves the target column untouched.
struct Branch {
    enum Mode { Expr, Text, Date, Empty } mode = Expr;
    Segment seg;
    double date = 0;
};

// One "other label = own label" condition of SUM, MAX or COUNT. The column is meaningful only
// while missing is false.
struct RelationPair {
    QString otherLabel;
    int column = -1;
    QString missingLabel; // set when this module has no such column: an error when reached
    bool missing = false;
};

enum class AtomType : uint8_t { Column, Prior, Aggregate, Iif, ServerTime, Text };

struct Atom {
    AtomType type = AtomType::Text;
    // Used by Column and Prior atoms; it is the host's column number, not an index into the atoms.
    int column = -1;
    ValueClass valueClass = ValueClass::Text;
    QString text; // Text: the value; Prior: the call as written
    // Aggregate
    AggregateKind aggregate = AggregateKind::Sum;
    QString moduleName, displayLabel;
    std::vector<RelationPair> pairs;
    Pieces filter;
    // Iif
    std::unique_ptr<Segment> condition;
    std::unique_ptr<Branch> value1, value2;
};

namespace {
class Evaluation;
} // namespace

struct FormulaProgram::Impl {
    ColumnKind target = ColumnKind::Other;
    std::vector<Atom> atoms;
    Segment whole; // the formula after every call and label is resolved

    // Per evaluation: values of the atoms already computed (each atom is computed at most once).
    enum : uint8_t { NotYet, Done, Failed };
    // Both vectors run parallel to atoms. A value counts only when its status is Done, so
    // leftovers of the previous record may stay in place.
    struct State {
        std::vector<uint8_t> status;
        std::vector<Value> values;
    };
    // Reused from record to record to avoid allocating. It is changed by the const evaluate
    // without a lock, so one program must not be evaluated by two threads at once.
    mutable State scratch;
    // Depth of the evaluations now running. Above zero the scratch belongs to an outer evaluation
    // and a nested one must use its own State.
    mutable int busy = 0;
    bool computedAtoms = false; // atoms other than columns, whose values are kept per evaluation
    int loneAtom = -1;          // the whole formula is this computed atom (an IIF, say)
    bool computed = false;      // the target takes a formula at all
    bool text = false;          // the target is a text column
    bool plainNumberTarget = false;

    Segment makeSegment(Pieces pieces) const;
    void compileBranch(Branch& b, Pieces ps) const;
    // The value computed for the target: as text, or converted to the target's kind.
    void store(FormulaOutcome& out) const {
        // The common case of a number for a Float or Currency column needs no conversion. NaN
        // fails the comparison and so goes on to storeConverted, where convertTo raises Overflow.
        if (!text && out.value.kind == ValueKind::Number && plainNumberTarget &&
            std::fabs(out.value.num) <= 9.2e14) [[likely]]
            out.action = FormulaOutcome::Store;
        else
            storeConverted(out);
    }
    void storeConverted(FormulaOutcome& out) const;
    // FormulaProgram::evaluate of a formula with calls (IIF, PRIOR, SUM …).
    FormulaOutcome evaluateWithAtoms(FormulaHost& host) const;
    // What an error of the expression leaves: the text itself, the column as it was, or the
    // formula error.
    [[gnu::cold]] void failed(Evaluation& ev, const EScriptError& e, FormulaOutcome& out) const;
};

// Translates pieces into the parser's parts. The atoms named by the pieces must exist already,
// since their type decides how the operand is presented. A syntax error does not surface here but
// at evaluation, because Expression::compile never raises.
Segment FormulaProgram::Impl::makeSegment(Pieces pieces) const {
    Segment s;
    std::vector<ExprPart> parts;
    parts.reserve(pieces.size());
    for (const Piece& p : pieces) {
        ExprPart part;
        if (p.atom < 0) {
            part.text = p.text;
        } else {
            const Atom& a = atoms[size_t(p.atom)];
            if (a.type == AtomType::Column) {
                part.column = true;
                // For a column the operand is the host's slot, so the expression reads it straight
                // from the host and not through the atom cache.
                part.operand = a.column;
                part.valueClass = a.valueClass;
                part.shape = a.valueClass == ValueClass::Number ? OperandShape::Number
                             : a.valueClass == ValueClass::Date ? OperandShape::Date
                                                                : OperandShape::Quoted;
            } else {
                // For other atoms the operand is the atom's index, which comes back as the
                // argument of Evaluation::operand.
                part.operand = p.atom;
                // PRIOR, the aggregates and IIF count as number-like for the parser, even when an
                // IIF turns out to give a text.
                part.shape = a.type == AtomType::ServerTime ? OperandShape::Date
                             : a.type == AtomType::Text     ? OperandShape::Quoted
                                                            : OperandShape::Number;
            }
        }
        parts.push_back(std::move(part));
    }
    s.expr = Expression::compile(parts);
    s.pieces = std::move(pieces);
    return s;
}

// Chooses how an IIF value is read, from the target's kind and from how the value begins. Number
// targets keep the default mode Expr.
void FormulaProgram::Impl::compileBranch(Branch& b, Pieces ps) const {
    auto beginsWith = [&](QChar c, bool (*atomFits)(const Atom&)) {
        if (ps.empty()) return false;
        if (ps.front().atom >= 0) return atomFits(atoms[size_t(ps.front().atom)]);
        return ps.front().text.startsWith(c);
    };
    if (IsTextKind(target)) {
        // An unquoted value of a text column is the text itself.
        const bool quoted = beginsWith(u'"', [](const Atom& a) {
            return a.type == AtomType::Text ||
                   (a.type == AtomType::Column && a.valueClass == ValueClass::Text);
        });
        // For a text column "a"&B is computed because it begins with a quote, while 5+1 is stored
        // as the text 5+1. A leading number column does not count as quoted either: 数量*2 with 3 in
        // the column gives 3*2.
        b.mode = quoted ? Branch::Expr : Branch::Text;
    } else if (isDateKind(target)) {
        const bool hashed = beginsWith(u'#', [](const Atom& a) {
            return a.type == AtomType::ServerTime ||
                   (a.type == AtomType::Column && a.valueClass == ValueClass::Date);
        });
        bool hasAtoms = false;
        QString plain;
        for (const Piece& p : ps) {
            if (p.atom >= 0) hasAtoms = true;
            plain += p.text;
        }
        // An unmarked date ("2017-01-01") is a date; anything else is computed as written.
        if (!hashed && !hasAtoms) {
            // Parsing as a date comes before arithmetic, otherwise 2017-01-01 would be computed as
            // a subtraction and give 2015. If it is not a date, the mode remains Expr.
            if (plain.isEmpty())
                b.mode = Branch::Empty;
            else if (ParseDateText(plain, b.date))
                b.mode = Branch::Date;
        }
    }
    b.seg = makeSegment(std::move(ps));
}

namespace {

// Evaluation of one program for one record.
class Evaluation : public OperandHost {
public:
    Evaluation(const FormulaProgram::Impl& f, FormulaHost& host, FormulaProgram::Impl::State& st)
        : m_f(f), m_host(host), m_st(st) {}

    void operand(int index, Value& out) override { out = atomValue(index); }
    void run(const Segment& s, Value& out) {
        // The operand host is passed only when the program has atoms other than columns; without
        // them nothing would call it.
        s.expr.evaluate(m_host, out, m_f.computedAtoms ? this : nullptr);
    }

    // Returns the cached value or computes it now. The references stay valid while an IIF computes
    // further atoms, because the vectors are sized before the evaluation starts and not resized
    // during it. If computing raises, the status stays NotYet, except for PRIOR.
    const Value& atomValue(int index) {
        uint8_t& status = m_st.status[size_t(index)];
        Value& v = m_st.values[size_t(index)];
        if (status == FormulaProgram::Impl::Done) return v;
        // A PRIOR that failed once raises the same error again without asking the host a second
        // time.
        if (status == FormulaProgram::Impl::Failed)
            throw EScriptError(ScriptErrorCode::TypeMismatch, u"PRIOR"_s);
        const Atom& a = m_f.atoms[size_t(index)];
        switch (a.type) {
        case AtomType::Column:
            m_host.column(a.column, v);
            break;
        case AtomType::Text:
            v = Value::text(a.text);
            break;
        case AtomType::ServerTime: {
            QDateTime t = m_host.serverTime();
            // Drops the milliseconds, so 10:15:30.750 counts as 10:15:30, the same precision that
            // atomText writes.
            t.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
            v = Value::date(DaysFromDateTime(t));
            break;
        }
        case AtomType::Prior: {
            double d = 0;
            if (!m_host.prior(a.column, d) || !std::isfinite(d)) {
                // Must be set before the throw: rendering the error text asks for this atom again,
                // gets the same error, and falls back to the call as written.
                status = FormulaProgram::Impl::Failed;
                throw EScriptError(ScriptErrorCode::TypeMismatch, u"PRIOR"_s);
            }
            // Goes through Currency just as decimalText does, so the number computed with agrees
            // with the number shown.
            v = Value::number(std::fabs(d) < 9.2e14 ? Currency::fromDouble(d).toDouble() : d);
            break;
        }
        case AtomType::Aggregate:
            v = Value::number(aggregate(a));
            break;
        case AtomType::Iif:
            v = iif(a);
            break;
        }
        // Reached only when no case raised, so a half-computed value is never taken for a finished
        // one.
        status = FormulaProgram::Impl::Done;
        return v;
    }

    // The expression text as the engine saw it: values in their written form.
    QString render(const Pieces& ps) {
        QString out;
        for (const Piece& p : ps)
            out += p.atom < 0 ? p.text : atomText(p.atom);
        return out;
    }

private:
    QString atomText(int index) {
        const Atom& a = m_f.atoms[size_t(index)];
        if (a.type == AtomType::Column) {
            const QString t = m_host.text(a.column);
            switch (a.valueClass) {
            case ValueClass::Number:
                // Empty columns are written with the value they had in the computation: 0 for a
                // number, 1900-12-31 for a date.
                return t.isEmpty() ? u"0"_s : t;
            case ValueClass::Date:
                return u"#"_s + (t.isEmpty() ? u"1900-12-31"_s : t) + u"#"_s;
            case ValueClass::Text:
                return u"\""_s + t + u"\""_s;
            }
        }
        if (a.type == AtomType::Text) return u"\""_s + a.text + u"\""_s;
        if (a.type == AtomType::ServerTime)
            return u"#"_s + m_host.serverTime().toString(u"yyyy-MM-dd hh:mm:ss"_s) + u"#"_s;
        // Rendering may compute an atom for the first time, for instance one the expression had
        // not reached when it failed. Script errors end here, but Ignored from an IIF passes
        // through to evaluateWithAtoms.
        try {
            const Value& v = atomValue(index);
            if (a.type == AtomType::Iif) return ToText(v);
            return decimalText(v.num);
        } catch (const EScriptError&) {
            return a.text; // a PRIOR that could not be read stays as written
        }
    }

    double aggregate(const Atom& a) {
        AggregateRequest r;
        r.kind = a.aggregate;
        r.moduleName = a.moduleName;
        r.displayLabel = a.displayLabel;
        // Pairs are taken in order, so an empty value in an earlier pair gives 0 before a missing
        // column in a later pair is reported.
        for (size_t k = 0; k < a.pairs.size(); ++k) {
            const RelationPair& p = a.pairs[k];
            if (p.missing) throw EFormulaError(u"列 "_s + p.missingLabel + u" 不存在"_s);
            const QString value = m_host.text(p.column);
            // Without a value to relate to there is nothing to ask.
            if (value.trimmed().isEmpty()) return 0;
            AppendRelationPair(r.relation, p.otherLabel, value);
        }
        // Rendered for each record, because the filter may hold atoms such as the server time or a
        // PRIOR.
        r.userFilter = render(a.filter);
        return m_host.aggregate(r);
    }

    // Errors that leave the target as it was instead of stopping with a message: overflow,
    // division by zero, and whatever occurs in an expression whose rendered text contains ##.
    static bool ignorable(const EScriptError& e, const QString& text) {
        return e.code() == ScriptErrorCode::Overflow || e.code() == ScriptErrorCode::DivisionByZero ||
               text.contains(u"##"_s);
    }

    static QString message(const EScriptError& e, const QString& text) {
        return u"公式运算发生错误，请检查模板设计。\r\r"_s + e.message() + u": "_s + text;
    }

    Value iif(const Atom& a) {
        bool chosen = false;
        try {
            Value c;
            run(*a.condition, c);
            // A result that is not Boolean chooses value1 only if its text reads True, in upper or
            // lower case.
            chosen = c.kind == ValueKind::Boolean ? c.num != 0
                                                  : ToText(c).compare(u"True"_s, Qt::CaseInsensitive) == 0;
        } catch (const EScriptError& e) {
            const QString text = render(a.condition->pieces);
            // An ignorable error leaves chosen false, so the second value is taken: IIF(A/B>1, X,
            // Y) gives Y when A is 6 and B is 0. Other errors end the evaluation.
            if (!ignorable(e, text)) throw EFormulaError(message(e, text));
        }
        // Only the chosen value is evaluated, so an error in the other one has no effect.
        const Branch& b = chosen ? *a.value1 : *a.value2;
        switch (b.mode) {
        case Branch::Text:
            return Value::text(render(b.seg.pieces));
        case Branch::Date:
            return Value::date(b.date);
        case Branch::Empty:
            // Ends the whole evaluation, not just this IIF: the target keeps its value even when
            // the IIF is one term of a longer formula.
            throw Ignored{};
        case Branch::Expr:
            break;
        }
        Value v;
        try {
            run(b.seg, v);
        } catch (const EScriptError& e) {
            const QString text = render(b.seg.pieces);
            if (ignorable(e, text)) throw Ignored{};
            throw EFormulaError(message(e, text));
        }
        return v;
    }

    const FormulaProgram::Impl& m_f;
    FormulaHost& m_host;
    FormulaProgram::Impl::State& m_st;

    // Gives Impl::failed access to the private ignorable and message.
    friend class kvo::script::FormulaProgram;
};

// Converts for targets that are not text; storeConverted deals with text columns before calling
// it.
Value convertTo(ColumnKind target, const Value& v) {
    switch (target) {
    case ColumnKind::Integer:
    case ColumnKind::LargeInt: {
        // In the default rounding mode halves go to the even neighbour: 2.5 becomes 2 and 3.5
        // becomes 4.
        const double d = std::nearbyint(ToNumber(v));
        const double limit = target == ColumnKind::Integer ? 2147483647.0 : 9.2e18;
        // Written as a negated range so that NaN, which fails both comparisons, raises Overflow
        // too. For Integer the range is -2147483648 to 2147483647.
        if (!(d >= -limit - 1 && d <= limit)) throw EScriptError(ScriptErrorCode::Overflow);
        return Value::number(d);
    }
    case ColumnKind::Float:
    case ColumnKind::Currency: {
        const double d = ToNumber(v);
        // A Float column accepts every finite number; only Currency has the narrower bound.
        if (!std::isfinite(d) || (target == ColumnKind::Currency && std::fabs(d) > 9.2e14))
            throw EScriptError(ScriptErrorCode::Overflow);
        return Value::number(d);
    }
    default:
        return Value::date(ToDate(v));
    }
}

} // namespace

// ---- compiling -----------------------------------------------------------------------------

int FormulaSchema::findColumn(QStringView label) const {
    // Case is ignored and the first match wins when two columns share a label. The label is
    // compared as given, so callers must have removed surrounding blanks.
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].label.compare(label, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

// Doubles each bar inside the value so that SplitRelation can tell it from the bar between pairs:
// label A with value x|y is appended as A=x||y. The label is written as it is.
void AppendRelationPair(QString& relation, QStringView label, QStringView value) {
    if (!relation.isEmpty()) relation += u'|';
    relation += label;
    relation += u'=';
    for (const QChar c : value) {
        if (c == u'|') relation += u'|';
        relation += c;
    }
}

// Reverses AppendRelationPair: A=x||y|B=2 gives (A, x|y) and (B, 2). Of three bars in a row the
// first two are one bar of the value and the third separates.
std::vector<std::pair<QString, QString>> SplitRelation(QStringView relation) {
    std::vector<std::pair<QString, QString>> pairs;
    QString piece;
    const auto close = [&] {
        if (piece.isEmpty()) return;
        // Only the first = divides, so a value may contain more of them. A piece without one
        // becomes a value with an empty label, and empty pieces are skipped.
        const qsizetype eq = piece.indexOf(u'=');
        if (eq < 0)
            pairs.emplace_back(QString(), piece);
        else
            pairs.emplace_back(piece.left(eq), piece.mid(eq + 1));
        piece.clear();
    };
    for (qsizetype i = 0; i < relation.size(); ++i) {
        if (relation[i] != u'|') {
            piece += relation[i];
        } else if (i + 1 < relation.size() && relation[i + 1] == u'|') {
            piece += u'|'; // a bar inside a value
            ++i;
        } else {
            close();
        }
    }
    close();
    return pairs;
}

bool IsTextKind(ColumnKind kind) {
    return kind == ColumnKind::Text || kind == ColumnKind::Memo;
}

bool IsComputedKind(ColumnKind kind) {
    return classOf(kind) != ValueClass::Text;
}

// A character outside words becomes a token of its own, so A<>1 gives A, <, > and 1. Only the
// plain blank is dropped; a tab, for example, stays as a token.
QStringList SplitTokens(QStringView text, bool percentSeparates) {
    QStringList out;
    QString word;
    for (const QChar c : text) {
        if (isWordChar(c, percentSeparates)) {
            word += c;
            continue;
        }
        if (!word.isEmpty()) {
            out << word;
            word.clear();
        }
        if (c != u' ') out << QString(c);
    }
    if (!word.isEmpty()) out << word;
    return out;
}

// Works on the original text rather than on tokens, so that blanks and spelling outside the
// replaced name survive. Only the module named in the first argument of SUM, MAX or COUNT is
// changed.
QString RenameFormulaModule(QStringView formula, QStringView oldName, QStringView newName) {
    QString out;
    qsizetype copied = 0;
    const qsizetype n = formula.size();
    const auto blanks = [&](qsizetype k) {
        while (k < n && formula[k] == u' ')
            ++k;
        return k;
    };
    for (qsizetype i = 0; i < n;) {
        if (!isWordChar(formula[i], false)) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < n && isWordChar(formula[end], false))
            ++end;
        const QStringView word = formula.mid(i, end - i);
        // Scanning goes on right after the function name, not after the call, so calls nested in
        // its arguments are found too.
        i = end;
        const bool count = word.compare(u"COUNT", Qt::CaseInsensitive) == 0;
        if (!count && word.compare(u"SUM", Qt::CaseInsensitive) != 0 &&
            word.compare(u"MAX", Qt::CaseInsensitive) != 0)
            continue;
        qsizetype from = blanks(end);
        if (from >= n || formula[from] != u'(') continue;
        from = blanks(from + 1);
        // The first argument ends at its comma or the call's bracket; SUM and MAX name the module
        // before its point.
        qsizetype to = from;
        while (to < n && formula[to] != u',' && formula[to] != u')' && formula[to] != u'(' &&
               (count || formula[to] != u'.'))
            ++to;
        // SUM and MAX need the point after the module; a first argument that ends at a comma or
        // bracket instead is left alone.
        if (!count && (to >= n || formula[to] != u'.')) continue;
        qsizetype last = to;
        while (last > from && formula[last - 1] == u' ')
            --last;
        // The comparison is exact, including case, but blanks around the name do not matter: SUM(
        // Old .X) becomes SUM( New .X).
        if (formula.mid(from, last - from) != oldName) continue;
        out += formula.mid(copied, from - copied);
        out += newName;
        // Marks how far the source has been used up. The text from here on is copied with the next
        // replacement or after the loop.
        copied = last;
    }
    out += formula.mid(copied);
    return out;
}

// Defaulted here because Impl is complete only in this source; deleting it through the pointer
// needs the full type.
FormulaProgram::FormulaProgram() = default;
FormulaProgram::~FormulaProgram() = default;
FormulaProgram::FormulaProgram(FormulaProgram&&) noexcept = default;
FormulaProgram& FormulaProgram::operator=(FormulaProgram&&) noexcept = default;

// The order of the steps matters. PRIOR and the aggregates read their arguments as names, so they
// come before labels turn into columns; labels in an aggregate's filter thus stay text. IIF comes
// last because it compiles its arguments at once and needs their atoms. A malformed call raises
// here, while a syntax error waits for the evaluation.
FormulaProgram FormulaProgram::compile(QStringView formula, const FormulaSchema& schema, ColumnKind target,
                                       const FormulaSession& session) {
    FormulaProgram prog;
    prog.m_impl = std::make_unique<Impl>();
    Impl& f = *prog.m_impl;
    f.target = target;

    QStringView text = formula;
    if (text.startsWith(u'=')) text = text.mid(1);

    std::vector<FormulaToken> toks;
    for (const QString& t : SplitTokens(text))
        toks.push_back(FormulaToken{t, -1});

    auto addAtom = [&](Atom a) {
        f.atoms.push_back(std::move(a));
        return int(f.atoms.size() - 1);
    };

    // System variables.
    static const struct {
        // These become expression text, not atoms, so each evaluation asks the host's clock. The
        // whole text sits in one token, which hides its brackets and comma from CallClose and from
        // the splitting of IIF arguments.
        const char16_t* name;
        const char16_t* expr;
    } clockVariables[] = {
        {u"&年", u"DatePart(\"yyyy\", Date)"},
        {u"&月", u"DatePart(\"m\", Date)"},
        {u"&日", u"DatePart(\"d\", Date)"},
        {u"&时", u"DatePart(\"h\", Now)"},
        {u"&分", u"DatePart(\"n\", Now)"},
        {u"&秒", u"DatePart(\"s\", Now)"},
        {u"&今天", u"Date"},
        {u"&季度", u"DatePart(\"q\", Date)"},
        {u"&年周次", u"DatePart(\"ww\", Date)"},
    };
    for (FormulaToken& t : toks) {
        if (!t.text.startsWith(u'&')) continue;
        bool done = false;
        for (const auto& v : clockVariables) {
            // The whole token is compared, so &年 does not match &年周次 and the order of the table is
            // free.
            if (t.isName(v.name)) {
                t.text = QString::fromUtf16(v.expr);
                done = true;
                break;
            }
        }
        if (done) continue;
        Atom a;
        a.text = t.text;
        if (t.isName(u"&系统时间")) {
            a.type = AtomType::ServerTime;
        } else if (t.isName(u"&登录用户")) {
            // Session values are copied into the program when it is compiled; a program used in
            // another session would still give the old ones.
            a.text = session.userName;
        } else if (t.isName(u"&IP地址")) {
            a.text = session.ipList;
        } else if (t.isName(u"&本机名称")) {
            a.text = session.computerName;
        } else {
            // A lone & is the joining operator and also begins with &, so it must stay text for
            // the expression, as does an unknown name.
            continue;
        }
        t.atom = addAtom(std::move(a));
    }

    // Text of pieces resolved before the record is known: atoms as the user wrote them.
    auto staticText = [&](const Pieces& ps) {
        QString out;
        for (const Piece& p : ps)
            out += p.atom < 0 ? p.text : f.atoms[size_t(p.atom)].text;
        return out;
    };

    // PRIOR(label)
    resolveCalls(toks, u"PRIOR"_s, [&](size_t from, size_t to) {
        const QString arg = staticText(joinTokens(toks, from, to, QString()));
        if (arg.isEmpty()) throw EFormulaError(u"PRIOR函数中必须有参数 列名"_s);
        const int column = schema.findColumn(arg);
        // Reported when compiling, unlike a missing column in a relation pair, which is reported
        // only when an evaluation reaches it.
        if (column < 0) throw EFormulaError(u"列 "_s + arg.trimmed() + u" 不存在"_s);
        Atom a;
        a.type = AtomType::Prior;
        a.column = column;
        a.text = u"PRIOR("_s + arg + u")"_s;
        return addAtom(std::move(a));
    });

    // MAX, SUM and COUNT over another module.
    auto aggregate = [&](AggregateKind kind, const QString& name) {
        resolveCalls(toks, name, [&](size_t from, size_t to) {
            std::vector<Pieces> args = splitPieces(joinTokens(toks, from, to, u" "_s), u',', true);
            // Makes the second and third arguments exist even when left out, so SUM(订单.金额) has no
            // pairs and an empty filter. Arguments past the third are dropped.
            args.resize(3);
            for (Pieces& a : args)
                trimPieces(a);
            Atom a;
            a.type = AtomType::Aggregate;
            a.aggregate = kind;
            a.text = name;
            const QString target = staticText(args[0]);
            if (kind == AggregateKind::Count) {
                a.moduleName = target;
                if (a.moduleName.isEmpty()) throw EFormulaError(name + u"函数中必须有参数 模板名"_s);
            } else {
                // The first point divides: 订单.金额 names module 订单 and column 金额. COUNT counts rows
                // and takes its whole argument as the module.
                const qsizetype dot = target.indexOf(u'.');
                a.moduleName = dot < 0 ? QString() : target.left(dot).trimmed();
                a.displayLabel = dot < 0 ? QString() : target.mid(dot + 1).trimmed();
                if (a.moduleName.isEmpty() || a.displayLabel.isEmpty())
                    throw EFormulaError(name + u"函数中必须有参数 模板名.列名"_s);
            }
            for (const Pieces& pair : splitPieces(args[1], u'|', false)) {
                const QString p = staticText(pair);
                const qsizetype eq = p.indexOf(u'=');
                RelationPair rp;
                rp.otherLabel = eq <= 0 ? QString() : p.left(eq).trimmed();
                const QString label = eq < 0 ? QString() : p.mid(eq + 1).trimmed();
                // The right side of the pair is looked up among the schema's rows, not its
                // columns; a row without a column number counts as missing as well.
                const auto row =
                    std::find_if(schema.rows.begin(), schema.rows.end(), [&](const FormulaFieldRow& r) {
                        return r.label.compare(label, Qt::CaseInsensitive) == 0;
                    });
                if (row == schema.rows.end() || row->column < 0) {
                    rp.missing = true;
                    rp.missingLabel = label;
                } else {
                    rp.column = row->column;
                }
                a.pairs.push_back(std::move(rp));
            }
            a.filter = std::move(args[2]);
            return addAtom(std::move(a));
        });
    };
    aggregate(AggregateKind::Max, u"MAX"_s);
    aggregate(AggregateKind::Sum, u"SUM"_s);
    aggregate(AggregateKind::Count, u"COUNT"_s);

    // Column labels stand for the record's values.
    for (FormulaToken& t : toks) {
        if (t.atom >= 0) continue;
        // The whole token must equal the label, so 数量2 is not taken for 数量, and a quoted "数量"
        // stays text because the quotes belong to its token.
        const int column = schema.findColumn(t.text);
        if (column < 0) continue;
        Atom a;
        a.type = AtomType::Column;
        a.column = column;
        a.valueClass = classOf(schema.columns[size_t(column)].kind);
        a.text = t.text;
        t.atom = addAtom(std::move(a));
    }

    // IIF(condition, value1, value2)
    resolveCalls(toks, u"IIF"_s, [&](size_t from, size_t to) {
        std::vector<Pieces> args(3);
        int arg = 0, level = 0;
        // Commas split only outside inner brackets: in IIF(A>0, DatePart("m", B), 0) the comma
        // before B stays inside the second argument. Arguments left out remain empty.
        for (size_t i = from; i < to; ++i) {
            if (toks[i].isText(u"("))
                ++level;
            else if (toks[i].isText(u")"))
                --level;
            else if (level == 0 && toks[i].isText(u",")) {
                if (arg < 2) ++arg;
                continue;
            }
            if (toks[i].atom >= 0)
                args[size_t(arg)].push_back(Piece{QString(), toks[i].atom});
            else
                appendText(args[size_t(arg)], toks[i].text);
        }
        for (Pieces& p : args)
            trimPieces(p);
        Atom a;
        a.type = AtomType::Iif;
        a.text = u"IIF"_s;
        // Can be compiled now because calls and labels inside it are atoms already, an inner IIF
        // included.
        a.condition = std::make_unique<Segment>(f.makeSegment(std::move(args[0])));
        a.value1 = std::make_unique<Branch>();
        a.value2 = std::make_unique<Branch>();
        f.compileBranch(*a.value1, std::move(args[1]));
        f.compileBranch(*a.value2, std::move(args[2]));
        return addAtom(std::move(a));
    });

    f.whole = f.makeSegment(joinTokens(toks, 0, toks.size(), QString()));
    f.computed = IsTextKind(target) || IsComputedKind(target);
    f.text = IsTextKind(target);
    f.plainNumberTarget = target == ColumnKind::Float || target == ColumnKind::Currency;
    f.computedAtoms =
        std::any_of(f.atoms.begin(), f.atoms.end(), [](const Atom& a) { return a.type != AtomType::Column; });
    // Lets evaluation skip the stack machine when the formula is a single call. Columns are
    // excluded because their operand number is a slot, which can't be compared with an atom index.
    if (f.whole.pieces.size() == 1 && f.whole.pieces.front().atom >= 0 &&
        f.atoms[size_t(f.whole.pieces.front().atom)].type != AtomType::Column &&
        f.whole.expr.loneOperand() == f.whole.pieces.front().atom)
        f.loneAtom = f.whole.pieces.front().atom;
    return prog;
}

FormulaOutcome FormulaProgram::evaluate(FormulaHost& host) const {
    // A program that was default-constructed or moved from has no Impl and gives a default
    // outcome.
    if (!m_impl) return {};
    const Impl& f = *m_impl;
    if (!f.computed) return {}; // a column of another kind takes no formula
    if (f.computedAtoms) return f.evaluateWithAtoms(host);
    // A formula of columns alone keeps no atom values and raises nothing but the expression's
    // errors: nothing to set up per record.
    FormulaOutcome out;
    try {
        f.whole.expr.evaluate(host, out.value);
        // Inside the try because converting can raise as well, for example Overflow when
        // 3000000000 goes into an Integer column.
        f.store(out);
    } catch (const EScriptError& e) {
        // The scratch may still be unsized here. That does no harm, since column atoms are
        // rendered from the host's text without touching the State.
        Evaluation ev(f, host, f.scratch);
        f.failed(ev, e, out);
    }
    return out;
}

FormulaOutcome FormulaProgram::Impl::evaluateWithAtoms(FormulaHost& host) const {
    const Impl& f = *this;
    FormulaOutcome out;
    // Atom values of this evaluation; a nested evaluation of the same program gets its own.
    State local;
    State& st = f.busy == 0 ? f.scratch : local;
    const size_t n = f.atoms.size();
    // Sizes the scratch on first use, and the local State of a nested evaluation each time.
    if (st.status.size() != n) {
        st.status.resize(n);
        st.values.resize(n);
    }
    std::fill(st.status.begin(), st.status.end(), uint8_t(NotYet));
    ++f.busy;
    // Lowers busy on every way out, exceptions included; otherwise later evaluations would take
    // themselves for nested ones and never use the scratch again.
    struct Release {
        int& busy;
        ~Release() { --busy; }
    } release{f.busy};

    Evaluation ev(f, host, st);
    try {
        // Two levels are needed because failed runs inside the inner handler and may render an IIF
        // that throws Ignored. A handler beside the inner one would not catch that; the outer try
        // does.
        try {
            if (f.loneAtom >= 0) {
                // What the expression of the atom alone gives; the atom keeps its value for the
                // error's text.
                const Value& v = ev.atomValue(f.loneAtom);
                // Copies the string only when there is one, which spares the work for numbers and
                // dates.
                out.value.kind = v.kind;
                out.value.num = v.num;
                if (v.kind == ValueKind::String) out.value.str = v.str;
            } else {
                ev.run(f.whole, out.value);
            }
            f.store(out);
        } catch (const EScriptError& e) {
            f.failed(ev, e, out);
        }
        return out;
    } catch (const Ignored&) {
        // Clears what a partly finished expression may have left, so Keep comes with an empty
        // value.
        out.value = Value();
        out.action = FormulaOutcome::Keep;
        return out;
    }
}

void FormulaProgram::Impl::storeConverted(FormulaOutcome& out) const {
    if (text) {
        // A text column takes a value of another kind in its written form.
        if (out.value.kind != ValueKind::String) out.value = Value::text(ToText(out.value));
    } else if (!(out.value.kind == ValueKind::Number && plainNumberTarget &&
                 std::fabs(out.value.num) <= 9.2e14)) {
        out.value = convertTo(target, out.value);
    }
    out.action = FormulaOutcome::Store;
}

void FormulaProgram::Impl::failed(Evaluation& ev, const EScriptError& e, FormulaOutcome& out) const {
    // Rendered first because the text is needed in each case: as the value, for the ## test, or in
    // the message.
    const QString shown = ev.render(whole.pieces);
    if (text) {
        // A text column takes what cannot be computed as it stands.
        out.value = Value::text(shown);
        out.action = FormulaOutcome::Store;
        return;
    }
    if (Evaluation::ignorable(e, shown)) {
        out.action = FormulaOutcome::Keep;
        return;
    }
    throw EFormulaError(Evaluation::message(e, shown));
}

} // namespace kvo::script
