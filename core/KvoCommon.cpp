/*
 * Reads and writes ini files and builds, edits and searches the filter texts used in queries. An
 * ini write loads all lines, changes the one entry and saves the whole file again. The filter
 * builders put each condition in parentheses of its own, and the functions that remove or look up
 * a condition find it by them. RemoveFilterCondition and GetFilterValue search lower-cased text,
 * while WithoutFilterCondition parses the filter into a tree and prints what is left of it.
 */
#include "core/KvoCommon.h"

#include "core/Global.h"
#include "platform/base/Errors.h"
#include "platform/base/TextCodec.h"
#include "platform/base/UniqueCode.h"
#include "platform/expr/LikePattern.h"
#include "platform/system/Folders.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

QString GetConfigFolder() {
    return GetUserConfigFolder();
}

namespace {

QString ConfigFile() {
    return GetConfigFolder() + u"Config.ini"_s;
}

// Line breaks inside a name or value would start a new line of the file.
QString OneLine(const QString& Text) {
    QString t = Text;
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return TrimBlanks(t);
}

// The file's lines; a file that is no valid UTF-8 was written in the Chinese Windows code page.
QStringList ReadLines(const QString& FileName) {
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QByteArray bytes = f.readAll();
    // With the byte order mark left in, a section header on the first line would not begin with
    // "[" and would be missed.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    QString text = kvo::text::decodeUtf8OrGbk(bytes);
    // Pairs are replaced first; otherwise each CR LF would count as two breaks and put a blank
    // line after every line.
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // Text ending in a line break splits into one empty piece too many: "a\nb\n" gives "a", "b"
    // and "". Dropping it keeps rewrites from adding a blank line each time, and makes an empty
    // file an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// "[name]" → name; empty when the line is no section header.
bool SectionHeader(const QString& line, QString& name) {
    const QString t = TrimBlanks(line);
    // name is set only on success. "[]" also passes and counts as a section with an empty name.
    if (t.size() < 2 || t.front() != QLatin1Char('[') || t.back() != QLatin1Char(']')) return false;
    name = TrimBlanks(t.mid(1, t.size() - 2));
    return true;
}

// "key=value" → key and value, both trimmed; false for comments and other lines.
bool KeyLine(const QString& line, QString& key, QString& value) {
    const QString t = TrimBlanks(line);
    if (t.isEmpty() || t.front() == QLatin1Char(';') || t.front() == QLatin1Char('#')) return false;
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    // A line starting with "=" has no key and is refused. Only the first "=" splits, so "Path=a=b"
    // gives the value "a=b".
    if (eq <= 0) return false;
    key = TrimBlanks(t.left(eq));
    value = TrimBlanks(t.mid(eq + 1));
    return true;
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

QString ReadIniValue(const QString& FileName, const QString& Section, const QString& Key) {
    const QString section = OneLine(Section);
    const QString key = OneLine(Key);
    bool inSection = false;
    QString name, k, v;
    for (const QString& line : ReadLines(FileName)) {
        // Judged anew at each header, so a section that occurs twice is searched in both places
        // and the first matching key wins.
        if (SectionHeader(line, name))
            inSection = SameName(name, section);
        else if (inSection && KeyLine(line, k, v) && SameName(k, key))
            return v;
    }
    return {};
}

void WriteIniValue(const QString& FileName, const QString& Section, const QString& Key,
                   const QString& Value) {
    const QString section = OneLine(Section);
    const QString key = OneLine(Key);
    const QString value = OneLine(Value);
    QStringList lines = ReadLines(FileName);

    // Where the section starts and ends, and the line of the key in it.
    qsizetype sectionAt = -1, sectionEnd = lines.size(), keyAt = -1;
    QString name, k, v;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (SectionHeader(lines[i], name)) {
            if (sectionAt >= 0) {
                sectionEnd = i;
                break;
            }
            if (SameName(name, section)) sectionAt = i;
        } else if (sectionAt >= 0 && keyAt < 0 && KeyLine(lines[i], k, v) && SameName(k, key)) {
            keyAt = i;
        }
    }

    if (value.isEmpty()) {
        if (keyAt < 0) return; // nothing to delete, the file stays as it is
        lines.removeAt(keyAt);
    } else {
        const QString entry = key + QLatin1Char('=') + value;
        if (keyAt >= 0) {
            // An identical entry saves a rewrite. The comparison is exact, so "workhost = True" is
            // still replaced by "WorkHost=True".
            if (lines[keyAt] == entry) return;
            lines[keyAt] = entry;
        } else if (sectionAt >= 0) {
            // After the section's last entry, before the blank lines that part it from the next.
            qsizetype at = sectionEnd;
            // With the header at 3, entries at 4 and 5, a blank line at 6 and the next header at
            // 7, at moves from 7 to 6 and the entry lands before the blank line. The bound keeps
            // it below its own header.
            while (at > sectionAt + 1 && TrimBlanks(lines[at - 1]).isEmpty())
                --at;
            lines.insert(at, entry);
        } else {
            if (!lines.isEmpty() && !TrimBlanks(lines.last()).isEmpty()) lines.append(QString());
            lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
            lines.append(entry);
        }
    }

    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EKvoError(u"无法写入配置文件：%1（%2）"_s.arg(FileName, file.errorString()));
    // The file is always written with plain line feeds and as UTF-8, even if it was read with
    // other line ends or in the Chinese code page.
    const QByteArray bytes = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    // commit() is reached only when all bytes were taken; until then they sit in a temporary file
    // and the old one is untouched.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw EKvoError(u"无法写入配置文件：%1（%2）"_s.arg(FileName, file.errorString()));
}

QString ReadConfig(const QString& Section, const QString& Key) {
    return ReadIniValue(ConfigFile(), Section, Key);
}

void WriteConfig(const QString& Section, const QString& Key, const QString& Value) {
    WriteIniValue(ConfigFile(), Section, Key, Value);
}

QString NormalizeUniqueCode(const QString& Code) {
    return kvo::NormalizedCode(Code);
}

QString BuildOrFilter(const QString& FieldName, const QString& Values) {
    QString values = Values;
    // Both separators become one, so neither character can be part of a value. Empty pieces are
    // skipped below: "a,;b" gives two conditions.
    values.replace(QLatin1Char(','), QLatin1Char(';'));
    QStringList items;
    for (const QString& raw : values.split(QLatin1Char(';'))) {
        QString v = TrimBlanks(raw);
        if (v.isEmpty()) continue;
        // The value goes into the server's query text: a quote must not end the literal.
        v.replace(QLatin1Char('\''), u"''"_s);
        items.append(QLatin1Char('(') + FieldName + u" = '"_s + v + u"')"_s);
    }
    return QLatin1Char('(') + items.join(u" OR "_s) + QLatin1Char(')');
}

QString QuotedFilterText(const QString& Value) {
    QString v = Value;
    v.replace(QLatin1Char('\''), u"''"_s);
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

QString FilterEquals(const QString& FieldName, const QString& Value) {
    return QLatin1Char('(') + FieldName + u" = "_s + QuotedFilterText(Value) + QLatin1Char(')');
}

QString FilterEqualsValue(const QString& FieldName, const QVariant& Value) {
    QString literal;
    switch (Value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        literal = QString::number(Value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = Value.toDouble();
        // Infinity and not-a-number have no literal in a filter, so they are written as 0.
        if (!std::isfinite(d)) {
            literal = u"0"_s;
        } else if (d == std::trunc(d) && std::abs(d) < 1e15) {
            literal = QString::number(qint64(d));
        } else {
            // Plain notation (the filter language has no exponents), trailing zeros dropped.
            literal = QString::number(d, 'f', 10);
            // 2.5 is first "2.5000000000" and ends as "2.5". The loop cannot pass the decimal
            // point, so a large whole number keeps its own zeros; the point itself is dropped
            // next. Anything that rounds to zero at ten decimals becomes "0".
            while (literal.endsWith(u'0'))
                literal.chop(1);
            if (literal.endsWith(u'.')) literal.chop(1);
        }
        break;
    }
    case QMetaType::QDate:
        literal = QuotedFilterText(Value.toDate().toString(u"yyyy-MM-dd"_s));
        break;
    case QMetaType::QDateTime: {
        const QDateTime t = Value.toDateTime();
        // A time of exactly midnight is taken as no time of day and written as a date alone.
        literal = QuotedFilterText(t.time() == QTime(0, 0) ? t.date().toString(u"yyyy-MM-dd"_s)
                                                           : t.toString(u"yyyy-MM-dd hh:mm:ss"_s));
        break;
    }
    default:
        return FilterEquals(FieldName, Value.isNull() ? QString() : Value.toString());
    }
    return QLatin1Char('(') + FieldName + u" = "_s + literal + QLatin1Char(')');
}

QString FilterLike(const QString& FieldName, const QString& Value, TLikeMatch Match) {
    // The value is escaped before the outer "%" are added, so only those act as wildcards; quotes
    // are doubled last, over the finished pattern. An empty value gives '%%' or '%', which matches
    // any text.
    const QString v = kvo::expr::EscapeLike(Value);
    const QString pattern = Match == TLikeMatch::Prefix   ? v + u'%'
                            : Match == TLikeMatch::Suffix ? u'%' + v
                                                          : u'%' + v + u'%';
    return QLatin1Char('(') + FieldName + u" Like "_s + QuotedFilterText(pattern) + QLatin1Char(')');
}

QString FilterUniqueCode(const QString& FieldName, const QString& Code) {
    // Normalised first, so the code that is checked is exactly the one that goes into the filter.
    const QString code = NormalizeUniqueCode(Code);
    if (!kvo::IsValidCode(code)) throw EKvoError(u"唯一码不正确"_s);
    return FilterEquals(FieldName, code);
}

QString FilterMobile(const QString& FieldName, const QString& Mobile) {
    QString m = TrimBlanks(Mobile);
    m.remove(QLatin1Char(' '));
    m.remove(QLatin1Char('-'));
    // The "+" does not count towards the length: "+86 138-0013-8000" becomes "+8613800138000",
    // which has 13 digits.
    const qsizetype digits = m.startsWith(QLatin1Char('+')) ? m.size() - 1 : m.size();
    bool ok = digits >= 7 && digits <= 20;
    for (qsizetype i = m.startsWith(QLatin1Char('+')) ? 1 : 0; ok && i < m.size(); ++i)
        ok = m[i] >= QLatin1Char('0') && m[i] <= QLatin1Char('9');
    if (!ok) throw EKvoError(u"手机号码不正确"_s);
    return FilterEquals(FieldName, m);
}

QString RemoveFilterCondition(const QString& Filter, const QString& FieldName) {
    QString filter = TrimBlanks(Filter).toLower();
    // The opening parenthesis and the blank pin down the whole name: "(bill " does not match
    // "(billdate ". A condition written without a blank after the field is not found.
    const QString open = QLatin1Char('(') + TrimBlanks(FieldName).toLower() + QLatin1Char(' ');
    for (;;) {
        const qsizetype at = filter.indexOf(open);
        if (at < 0) return filter;
        const qsizetype close = filter.indexOf(QLatin1Char(')'), at);
        if (close < 0) return filter;
        // The joining word before the condition goes with it. Removing B from "(a = 1) and (b = 2)
        // and (c = 3)" cuts before to "(a = 1)", keeps "and (c = 3)" as after, and gives "(a = 1)
        // and (c = 3)".
        QString before = TrimBlanks(filter.left(at));
        if (before.endsWith(u" or"_s))
            before.chop(3);
        else if (before.endsWith(u" and"_s))
            before.chop(4);
        QString after = TrimBlanks(filter.mid(close + 1));
        // When the first condition is removed, the word that followed it would be left leading the
        // text, so that one goes instead.
        if (before.isEmpty()) {
            if (after.startsWith(u"or "_s))
                after.remove(0, 3);
            else if (after.startsWith(u"and "_s))
                after.remove(0, 4);
        }
        filter = TrimBlanks(before + QLatin1Char(' ') + after);
    }
}

namespace {

// A condition text read as a tree: a leaf is one "(field op value)", a group its parts with
// the words that join them. Quotes are honoured ('' inside a quote is a quote).
struct TFilterNode {
    QString leaf; // the text inside the leaf's parentheses
    std::vector<TFilterNode> parts;
    // One fewer than parts: joins[i - 1] stands before parts[i].
    QStringList joins; // "and"/"or" between parts
    bool isLeaf = false;
};

// Index of the parenthesis closing the one at open, or -1 when it is never closed. A doubled quote
// flips quoted twice and so leaves the state as it was.
qsizetype MatchingParen(const QString& text, qsizetype open) {
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && c == u'(')
            ++depth;
        else if (!quoted && c == u')' && --depth == 0)
            return i;
    }
    return -1;
}

bool HasParenOutsideQuotes(QStringView text) {
    bool quoted = false;
    for (const QChar c : text) {
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && (c == u'(' || c == u')'))
            return true;
    }
    return false;
}

// Parses a sequence "part join part …"; false when the text is not of that shape.
bool ParseFilterSequence(const QString& text, TFilterNode& out) {
    qsizetype i = 0;
    for (;;) {
        while (i < text.size() && text[i].isSpace())
            ++i;
        // Each turn needs a part here, so a text that is empty or ends in a joining word, such as
        // "(A = 1) and", is refused.
        if (i >= text.size() || text[i] != u'(') return false;
        const qsizetype close = MatchingParen(text, i);
        if (close < 0) return false;
        const QString inner = text.mid(i + 1, close - i - 1);
        TFilterNode part;
        // Inner parentheses make the part a group, parsed by the same rules: "((A = 1) or (B =
        // 2))" becomes a group of two leaves. "(A in (1, 2))" fails, since its inside does not
        // start with a parenthesis.
        if (HasParenOutsideQuotes(inner)) {
            if (!ParseFilterSequence(inner, part)) return false;
        } else {
            part.isLeaf = true;
            part.leaf = inner;
        }
        out.parts.push_back(std::move(part));
        i = close + 1;
        while (i < text.size() && text[i].isSpace())
            ++i;
        if (i >= text.size()) return true;
        qsizetype word = i;
        while (word < text.size() && text[word].isLetter())
            ++word;
        const QString join = text.mid(i, word - i);
        // Two parts with nothing between them give an empty word, which is refused here too.
        if (join.compare(u"and"_s, Qt::CaseInsensitive) != 0 &&
            join.compare(u"or"_s, Qt::CaseInsensitive) != 0)
            return false;
        out.joins << join;
        i = word;
    }
}

bool IsConditionOn(const QString& leaf, const QString& field) {
    const QString t = leaf.trimmed();
    // The length test also protects the index below, as a leaf holding just the field name has no
    // next character.
    if (!t.startsWith(field, Qt::CaseInsensitive) || t.size() == field.size()) return false;
    const QChar next = t[field.size()];
    // The character after the name must end it, so "Bill" does not match "BillDate = 1", while
    // "BillDate>='2017-01-01'" counts without a blank.
    return next.isSpace() || next == u'=' || next == u'<' || next == u'>' || next == u'!';
}

// The node without the conditions on field; false when the whole node reads as true.
bool DropCondition(TFilterNode& node, const QString& field) {
    if (node.isLeaf) return !IsConditionOn(node.leaf, field);
    // A condition taken as true makes an "or" list true as a whole, but simply drops out of an
    // "and" list. A single "or" among the joins is enough for the list to be treated as an "or"
    // list.
    const bool anyOr = node.joins.contains(u"or"_s, Qt::CaseInsensitive);
    std::vector<TFilterNode> kept;
    QStringList joins;
    for (size_t i = 0; i < node.parts.size(); ++i) {
        if (!DropCondition(node.parts[i], field)) {
            if (anyOr) return false;
            continue;
        }
        // The word before the kept part is carried over. If a part was dropped, all words in this
        // list are "and", so it does not matter which one is taken; if none was, the list comes
        // out unchanged.
        if (!kept.empty()) joins << node.joins[qsizetype(i) - 1];
        kept.push_back(std::move(node.parts[i]));
    }
    node.parts = std::move(kept);
    node.joins = joins;
    // A group that has lost all its parts reads as true itself, so the caller one level up drops
    // it or its "or" list in turn.
    return !node.parts.empty();
}

QString PrintFilter(const TFilterNode& node) {
    if (node.isLeaf) return u'(' + node.leaf + u')';
    QString text;
    for (size_t i = 0; i < node.parts.size(); ++i) {
        if (i > 0) text += u' ' + node.joins[qsizetype(i) - 1] + u' ';
        text += PrintFilter(node.parts[i]);
    }
    // A single part brings its own parentheses: "((A = 1) and (B = 2))" without A prints as "(B =
    // 2)", not "((B = 2))".
    return node.parts.size() == 1 ? text : u'(' + text + u')';
}

} // namespace

QString WithoutFilterCondition(const QString& Filter, const QString& FieldName) {
    const QString field = FieldName.trimmed();
    TFilterNode top;
    // A filter the parser does not understand is returned untouched, with any condition on the
    // field still in it.
    if (Filter.trimmed().isEmpty() || !ParseFilterSequence(Filter, top)) return Filter;
    // Everything reads as true, so no restriction remains and the filter is empty.
    if (!DropCondition(top, field)) return QString();
    QString text;
    // The top level is joined here and not by PrintFilter, which would put an extra pair of
    // parentheses around several parts.
    for (size_t i = 0; i < top.parts.size(); ++i) {
        if (i > 0) text += u' ' + top.joins[qsizetype(i) - 1] + u' ';
        text += PrintFilter(top.parts[i]);
    }
    return text;
}

QString GetFilterValue(const QString& Filter, const QString& FieldName, const QString& Operator) {
    QString filter = TrimBlanks(Filter).toLower();
    // Repeated because one pass only halves a run of blanks: four become two, then one. The
    // pattern below expects a single blank between field and operator.
    while (filter.contains(u"  "_s))
        filter.replace(u"  "_s, u" "_s);
    // Operator is used as given against lower-cased text, so a word such as "like" has to be
    // passed in lower case. The first match decides.
    const QString pattern = QLatin1Char('(') + TrimBlanks(FieldName).toLower() + QLatin1Char(' ') + Operator;
    const qsizetype at = filter.indexOf(pattern);
    if (at < 0) return {};
    QString value = TrimBlanks(filter.mid(at + pattern.size()));
    // The value ends at the first closing parenthesis after the operator; without one the result
    // is empty.
    const qsizetype close = value.indexOf(QLatin1Char(')'));
    if (close < 0) return {};
    value = TrimBlanks(value.left(close));
    if (value.startsWith(QLatin1Char('\''))) value.remove(0, 1);
    if (value.endsWith(QLatin1Char('\''))) value.chop(1);
    return value;
}
