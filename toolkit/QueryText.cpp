/*
 * Translates between what users type or pick in the search, condition, sort and group dialogs and
 * the text a data set takes as filter, sort order or grouping. FieldsOf first reduces a data set's
 * fields to plain descriptions, and the other functions work on that list without the data set.
 * The dialogs deal in display labels and the produced text in column or field names, with
 * FindByLabel and FindByName crossing between them. Each Build function for conditions, sorting
 * and grouping has a Parse function that reads its text back into rows, so a change to one side's
 * format must be matched on the other.
 */
#include "toolkit/QueryText.h"

#include "core/Global.h"
#include "core/KvoCommon.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSetRoutines.h"
#include "platform/expr/LikePattern.h"

#include <QLocale>

#include <cmath>

using namespace Qt::StringLiterals;

namespace query_text {

namespace {

// Longer input is cut rather than refused: the first 100 characters of the text are used, and of
// each word in it the last 30.
constexpr int MaxKeywordText = 100;
constexpr int MaxKeyword = 30;
// Numbers above this are not matched against number columns. For float columns the limit also
// keeps the floored value well inside qint64.
constexpr double MaxKeywordNumber = 999999999.0;

bool StartsWithCalcField(const TQueryField& f) {
    return f.FieldName.startsWith(u"CalcField"_s, Qt::CaseInsensitive);
}

// Cuts at a separator outside single-quoted literals (a doubled quote stays inside one).
QStringList SplitOutsideQuotes(const QString& text, const QString& separator) {
    QStringList parts;
    qsizetype start = 0;
    bool inQuote = false;
    // The loop advances i itself, since a separator is skipped as a whole. With " and " as
    // separator, "(A like '%x and y%') and (B = 1)" gives two parts, because the first " and "
    // lies between quotes. Empty text gives one empty part.
    for (qsizetype i = 0; i < text.size();) {
        if (text.at(i) == u'\'') {
            inQuote = !inQuote;
            ++i;
            continue;
        }
        if (!inQuote && QStringView(text).mid(i).startsWith(separator)) {
            parts.append(text.mid(start, i - start));
            i += separator.size();
            start = i;
            continue;
        }
        ++i;
    }
    parts.append(text.mid(start));
    return parts;
}

// The text between the quotes of a literal, doubled quotes made single; other text unchanged.
QString Unquote(const QString& text) {
    // The length test keeps a lone quote, which is both first and last character, from being taken
    // for a pair.
    if (text.size() >= 2 && text.startsWith(u'\'') && text.endsWith(u'\''))
        return text.mid(1, text.size() - 2).replace(u"''"_s, u"'"_s);
    return text;
}

// The typed text of a "contains" pattern: the "%" around it off, its "[x]" escapes read back.
QString UnescapeContains(QString pattern) {
    if (pattern.startsWith(u'%')) pattern.remove(0, 1);
    if (pattern.endsWith(u'%') && !pattern.endsWith(u"[%]"_s)) pattern.chop(1);
    QString text;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        // For "%50[%]%" the outer "%" are gone by now, leaving "50[%]": the bracket group yields
        // its middle character and i jumps past it, giving "50%". A bare "%" is a wildcard and not
        // typed text, so it is dropped.
        if (pattern[i] == u'[' && i + 2 < pattern.size() && pattern[i + 2] == u']' &&
            (pattern[i + 1] == u'%' || pattern[i + 1] == u'_' || pattern[i + 1] == u'[')) {
            text += pattern[i + 1];
            i += 2;
        } else if (pattern[i] != u'%') {
            text += pattern[i];
        }
    }
    return text;
}

} // namespace

TQueryFields FieldsOf(const TClientDataSet& dataSet) {
    TQueryFields out;
    // The order of the data set is kept. It decides which field a lookup returns when two share a
    // label, and the order of the alternatives in a keyword filter.
    for (const TField* field : *dataSet.Fields()) {
        TQueryField f;
        f.FieldName = field->FieldName();
        f.Origin = field->Origin();
        f.DisplayLabel = field->DisplayLabel();
        f.Visible = field->Visible();
        f.IsData = field->FieldKind() == fkData;
        const TFieldType t = field->DataType();
        if (IsStringType(t)) {
            f.Type = TQueryField::Kind::String;
            f.IsWideString = t == ftWideString || t == ftFixedWideChar;
        } else if (IsIntegerType(t)) {
            f.Type = TQueryField::Kind::Integer;
            // Small and auto-increment integers stay of kind Integer; the flags let the dialogs
            // leave them out while other code still treats them as numbers.
            f.IsSmallInt = t == ftSmallint || t == ftShortint || t == ftByte;
            f.IsWord = t == ftWord;
            f.IsAutoInc = t == ftAutoInc;
        } else if (IsFloatType(t)) {
            f.Type = TQueryField::Kind::Float;
        } else if (t == ftDate) {
            f.Type = TQueryField::Kind::Date;
        } else if (t == ftDateTime || t == ftTimeStamp) {
            f.Type = TQueryField::Kind::DateTime;
        } else if (t == ftBoolean) {
            f.Type = TQueryField::Kind::Boolean;
        } else {
            f.Type = TQueryField::Kind::Other;
        }
        out.push_back(std::move(f));
    }
    return out;
}

QString QuoteLiteral(QStringView text) {
    QString out;
    out.reserve(text.size() + 2);
    out += u'\'';
    for (QChar c : text) {
        // Doubling the quote keeps it inside the literal: O'Brien becomes 'O''Brien'.
        out += c;
        if (c == u'\'') out += u'\'';
    }
    out += u'\'';
    return out;
}

QString DateLiteralText(const QDateTime& value) {
    // Midnight counts as "no time given" and is written as the day alone. Other values are written
    // to the second, so milliseconds are lost.
    if (value.time() == QTime(0, 0)) return value.date().toString(u"yyyy-MM-dd"_s);
    return value.toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

std::optional<QDateTime> ReadDate(const QString& text) {
    QString t = text;
    // Both separators are accepted by turning 2024/5/6 into 2024-5-6 before parsing.
    t.replace(u'/', u'-');
    try {
        QDateTime d = ParseDateTimeText(t);
        if (!d.isValid()) return std::nullopt;
        return d;
    } catch (const EKvoError&) {
        // Unreadable text is an ordinary answer here, since BuildKeywordFilter tries every keyword
        // as a date. Exceptions of other types still pass through.
        return std::nullopt;
    }
}

std::optional<double> ReadNumber(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    // The user's own number format is tried first, then the C format, so "1.5" is also read where
    // the decimal sign is a comma. Group separators are rejected in both; otherwise a misplaced
    // comma or point could silently change the value by a factor of a thousand.
    QLocale system = QLocale::system();
    system.setNumberOptions(QLocale::RejectGroupSeparator);
    double v = system.toDouble(t, &ok);
    if (!ok) {
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::RejectGroupSeparator);
        v = c.toDouble(t, &ok);
    }
    // Infinities and NaN have no literal that a filter could hold.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

QString NumberLiteralText(double value) {
    // Below this bound a double holds whole numbers exactly and the cast to qint64 cannot
    // overflow.
    if (value == std::trunc(value) && std::fabs(value) < 9.0e15)
        return QString::number(static_cast<qint64>(value));
    // Fixed notation avoids exponents, and ten decimals are the precision kept: 12.5 becomes
    // "12.5000000000" and then "12.5". The zeros stop at the point, so the digits of a large whole
    // number are not eaten.
    QString s = QString::number(value, 'f', 10);
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.')) s.chop(1);
    return s;
}

const TQueryField* FindByLabel(const TQueryFields& fields, QStringView label) {
    // The first match wins. The result points into the caller's list and is valid only as long as
    // that list is unchanged.
    for (const auto& f : fields)
        if (label.compare(f.DisplayLabel, Qt::CaseInsensitive) == 0) return &f;
    return nullptr;
}

const TQueryField* FindByName(const TQueryFields& fields, QStringView name) {
    for (const auto& f : fields)
        if (name.compare(f.FieldName, Qt::CaseInsensitive) == 0) return &f;
    return nullptr;
}

QStringList SplitFieldList(const QString& text) {
    QString t = text;
    // Both separators count alike and blank items vanish: "A; B,,C" gives A, B and C.
    t.replace(u';', u',');
    QStringList out;
    const auto parts = t.split(u',');
    for (const auto& p : parts) {
        const QString s = p.trimmed();
        if (!s.isEmpty()) out.append(s);
    }
    return out;
}

// Keyword search ----------------------------------------------------------------------------

bool IsSearchable(const TQueryField& f) {
    // This is the wider test, used by BuildKeywordFilter. Date and small integer columns pass it
    // and are searched, although IsOfferedForSearch does not offer them as a single column to
    // pick.
    return f.Visible && f.IsData && !StartsWithCalcField(f);
}

bool IsOfferedForSearch(const TQueryField& f) {
    if (!IsSearchable(f)) return false;
    switch (f.Type) {
    case TQueryField::Kind::String:
    case TQueryField::Kind::Float:
    case TQueryField::Kind::DateTime:
        return true;
    case TQueryField::Kind::Integer:
        // The user cannot pick these as the search column; a search over all columns still
        // compares small integers.
        return !f.IsSmallInt && !f.IsAutoInc;
    default:
        return false;
    }
}

QString BuildKeywordFilter(const TQueryFields& fields, const QString& text, const QString& fieldName) {
    // Every word must match, each in at least one column. With an integer column Qty and a float
    // column Price, "5" gives "((Qty = 5) or ((Price >= 5) and (Price < 6)))", and a second word
    // adds another such group after " and ". Blank text gives an empty filter.
    const QString all = text.trimmed().left(MaxKeywordText);
    QString result;
    int groups = 0;
    const auto words = all.split(u' ', Qt::SkipEmptyParts);
    for (const auto& w : words) {
        const QString keyword = w.trimmed().right(MaxKeyword);
        // The split is at spaces only, so a tab standing between two spaces arrives as a word and
        // is empty after trimming.
        if (keyword.isEmpty()) continue;

        // A keyword is read in every possible way once, before the columns are visited; each
        // column then uses the reading that suits its type, or adds nothing.
        const std::optional<QDateTime> date = ReadDate(keyword);
        bool isInt = false;
        const int integer = keyword.toInt(&isInt);
        if (isInt && integer > MaxKeywordNumber) isInt = false;
        const std::optional<double> read = ReadNumber(keyword);
        const bool isNumber = read.has_value() && std::fabs(*read) <= MaxKeywordNumber;
        const double number = isNumber ? *read : 0.0;

        QString group;
        for (const auto& f : fields) {
            if (!IsSearchable(f)) continue;
            // A column named here must still be searchable. If it is not, or the keyword does not
            // suit its type, the group stays empty and the search is refused below.
            if (!fieldName.isEmpty() && f.FieldName.compare(fieldName, Qt::CaseInsensitive) != 0) continue;
            const QString c = f.ColumnName();
            QString cond;
            switch (f.Type) {
            case TQueryField::Kind::String:
                // The keyword matches itself: its quotes doubled, its "%", "_" and "[" literal.
                cond = FilterLike(c, keyword);
                break;
            case TQueryField::Kind::Integer:
                if (isInt && !f.IsAutoInc) cond = u'(' + c + u" = "_s + QString::number(integer) + u')';
                break;
            case TQueryField::Kind::Float:
                if (isNumber) {
                    // The whole-number band holding the value (floor, so -12.7 lies in [-13, -12)).
                    const qint64 t = static_cast<qint64>(std::floor(number));
                    cond = u"(("_s + c + u" >= "_s + QString::number(t) + u") and ("_s + c + u" < "_s +
                           QString::number(t + 1) + u"))"_s;
                }
                break;
            case TQueryField::Kind::Date:
            case TQueryField::Kind::DateTime:
                if (date) {
                    // The range runs from the day's start up to but excluding the next day, so a
                    // column with times matches at any hour: 2024-05-06 gives >= '2024-05-06' and
                    // < '2024-05-07'.
                    const QDate d = date->date();
                    cond = u"(("_s + c + u" >= '"_s + d.toString(u"yyyy-MM-dd"_s) + u"') and ("_s + c +
                           u" < '"_s + d.addDays(1).toString(u"yyyy-MM-dd"_s) + u"'))"_s;
                }
                break;
            default:
                break;
            }
            if (cond.isEmpty()) continue;
            if (!group.isEmpty()) group += u" or "_s;
            group += cond;
        }
        // A keyword no field can match would leave an empty "()" group that the data set
        // cannot parse; refuse it whichever keyword it is.
        if (group.isEmpty()) throw EKvoError(u"请输入正确的查询关键字"_s);
        result += (groups == 0 ? u"("_s : u" and ("_s) + group + u')';
        ++groups;
    }
    return result;
}

// Condition dialog ------------------------------------------------------------------------

namespace {

// These texts are shown to the user and also compared as keys by the build, check and parse
// functions, so the dialog's rows must carry them unchanged.
const QString OpContains = u"包含"_s;
const QString OpNotContains = u"不包含"_s;
const QString OpGreater = u"大于"_s;
const QString OpLess = u"小于"_s;
const QString OpEqual = u"等于"_s;
const QString OpGreaterEqual = u"大于或等于"_s;
const QString OpLessEqual = u"小于或等于"_s;

enum class Category { String, Number, Date, None };

// The comparison a condition operator stands for; empty when it is none of them.
QString ComparisonSign(const QString& op, bool withStrict) {
    // Dates pass withStrict as false, which leaves "大于" and "小于" without a sign, in line with the
    // operators FilterOperators lists for them.
    if (op == OpEqual) return u" = "_s;
    if (op == OpGreaterEqual) return u" >= "_s;
    if (op == OpLessEqual) return u" <= "_s;
    if (withStrict && op == OpGreater) return u" > "_s;
    if (withStrict && op == OpLess) return u" < "_s;
    return {};
}

Category CategoryOf(const TQueryField& f) {
    switch (f.Type) {
    case TQueryField::Kind::String:
        return Category::String;
    case TQueryField::Kind::Integer:
        // None keeps the field out of the condition dialog altogether, as IsOfferedForFilter
        // requires another category.
        return (f.IsSmallInt || f.IsAutoInc) ? Category::None : Category::Number;
    case TQueryField::Kind::Float:
        return Category::Number;
    case TQueryField::Kind::Date:
    case TQueryField::Kind::DateTime:
        return Category::Date;
    default:
        return Category::None;
    }
}

// For reading contents: every field that is not text or a date is read as a number.
Category ContentCategoryOf(const TQueryField& f) {
    if (f.Type == TQueryField::Kind::String) return Category::String;
    if (f.IsTemporal()) return Category::Date;
    // Unlike in CategoryOf, small integers, auto-increment and Boolean fields land here too, so a
    // row that names one still has its content checked as a number.
    return Category::Number;
}

} // namespace

QStringList FilterOperators(const TQueryField& field) {
    // The lists must agree with what BuildConditionFilter accepts per type, since it throws for an
    // operator it does not know.
    switch (CategoryOf(field)) {
    case Category::String:
        return {OpContains, OpNotContains};
    case Category::Number:
        return {OpGreater, OpLess, OpEqual, OpGreaterEqual, OpLessEqual};
    case Category::Date:
        return {OpEqual, OpGreaterEqual, OpLessEqual};
    case Category::None:
        break;
    }
    return {};
}

bool IsOfferedForFilter(const TQueryField& f) {
    return f.Visible && f.IsData && !StartsWithCalcField(f) && CategoryOf(f) != Category::None;
}

std::optional<TConditionError> CheckConditions(const TQueryFields& fields,
                                               const std::vector<TConditionRow>& rows,
                                               const QStringList& required) {
    // ParseConditionFilter looks for operators without regard to quotes, so a text such as "a > b"
    // would come back as a comparison. Refusing these characters keeps the saved filter readable
    // as rows.
    static const QString special = u"'()=><%"_s;
    // Content errors come first, then repeated conditions, then missing required ones, and only
    // the first error found is returned. Its row index counts from 0, so the dialog can point at
    // the row; -1 means that no row is to blame.
    for (int r = 0; r < int(rows.size()); ++r) {
        const auto& row = rows[r];
        if (!row.HasColumn()) continue;
        const TQueryField* f = FindByLabel(fields, row.Label);
        if (!f) return TConditionError{r, u"列名不存在: "_s + row.Label};
        const QString v = row.Content.trimmed();
        if (v.isEmpty()) return TConditionError{r, u"内容不能空白"_s};
        switch (ContentCategoryOf(*f)) {
        case Category::String:
            for (QChar c : special)
                if (v.contains(c)) return TConditionError{r, u"内容不能包含特殊字符 "_s + c};
            break;
        case Category::Number:
            if (!ReadNumber(v)) return TConditionError{r, u"数值格式错误"_s};
            break;
        case Category::Date:
            if (!ReadDate(v)) return TConditionError{r, u"日期格式错误"_s};
            break;
        case Category::None:
            break;
        }
    }
    for (int r = 0; r < int(rows.size()); ++r) {
        if (!rows[r].HasColumn()) continue;
        // Only the pair of column and operator must be unique, so a range of "大于或等于" and "小于或等于"
        // on one column is allowed. The later row is the one reported.
        for (int s = r + 1; s < int(rows.size()); ++s) {
            if (rows[s].HasColumn() && rows[s].Label.compare(rows[r].Label, Qt::CaseInsensitive) == 0 &&
                rows[s].Operator == rows[r].Operator)
                return TConditionError{s, u"列和操作符不能多次设置："_s + rows[r].Label + u"，"_s +
                                              rows[r].Operator};
        }
    }
    for (const auto& entry : required) {
        // An entry reads label, point, operator, as in "日期.大于或等于". Cutting at the last point lets
        // the label contain points itself.
        const qsizetype dot = entry.lastIndexOf(u'.');
        const QString label = entry.left(dot);
        const QString op = entry.mid(dot + 1);
        bool found = false;
        for (const auto& row : rows)
            if (row.HasColumn() && row.Label.compare(label, Qt::CaseInsensitive) == 0 &&
                row.Operator.compare(op, Qt::CaseInsensitive) == 0)
                found = true;
        if (!found) return TConditionError{-1, u"必须设置查询条件："_s + label + u"，"_s + op};
    }
    return std::nullopt;
}

QString BuildConditionFilter(const TQueryFields& fields, const std::vector<TConditionRow>& rows) {
    QString result;
    for (const auto& row : rows) {
        // Rows without a column are unused lines of the dialog. The rest are joined by "and":
        // "12.50" with "大于或等于" on a number column Qty gives "(Qty >= 12.5)".
        if (!row.HasColumn()) continue;
        const TQueryField* f = FindByLabel(fields, row.Label);
        // The tests of CheckConditions are repeated as exceptions, so a caller that skipped it
        // gets an error and not a malformed filter.
        if (!f) throw EKvoError(u"列名不存在: "_s + row.Label);
        const QString c = f->ColumnName();
        const QString v = row.Content.trimmed();
        const QString& op = row.Operator;
        QString cond;
        switch (ContentCategoryOf(*f)) {
        case Category::String:
            // The outer "%" are added after escaping, so they alone act as wildcards while those
            // in the content match themselves. Quoting comes last; ParseConditionFilter undoes
            // these steps in reverse order.
            if (op == OpContains)
                cond = c + u" like "_s + QuotedFilterText(u'%' + kvo::expr::EscapeLike(v) + u'%');
            else if (op == OpNotContains)
                cond =
                    u" not "_s + c + u" like "_s + QuotedFilterText(u'%' + kvo::expr::EscapeLike(v) + u'%');
            else
                throw EKvoError(u"字符串类型的列不支持操作符: "_s + op);
            break;
        case Category::Number: {
            const QString sign = ComparisonSign(op, true);
            if (sign.isEmpty()) throw EKvoError(u"数值类型的列不支持操作符: "_s + op);
            const auto n = ReadNumber(v);
            if (!n) throw EKvoError(u"数值格式错误"_s);
            cond = c + sign + NumberLiteralText(*n);
            break;
        }
        case Category::Date: {
            const QString sign = ComparisonSign(op, false);
            if (sign.isEmpty()) throw EKvoError(u"日期类型的列不支持操作符: "_s + op);
            const auto d = ReadDate(v);
            if (!d) throw EKvoError(u"日期格式错误"_s);
            cond = c + sign + QuoteLiteral(DateLiteralText(*d));
            break;
        }
        case Category::None:
            break;
        }
        result += (result.isEmpty() ? u"("_s : u" and ("_s) + cond + u')';
    }
    return result;
}

QString BuildReadableFilter(const std::vector<TConditionRow>& rows) {
    QString result;
    for (const auto& row : rows) {
        if (!row.HasColumn()) continue;
        // This text is for people: it shows labels and the content as typed, without quoting or
        // escaping, and ParseConditionFilter cannot read it.
        const QString t = row.Label + u' ' + row.Operator + u' ' + row.Content;
        result += (result.isEmpty() ? u"("_s : u" 而且 ("_s) + t + u')';
    }
    return result;
}

std::vector<TConditionRow> ParseConditionFilter(const TQueryFields& fields, const QString& text) {
    std::vector<TConditionRow> rows;
    // Alternatives and nested groups, as keyword filters contain them, cannot be shown as a list
    // of rows. The result is then empty, without an error.
    if (text.startsWith(u"(("_s) || text.contains(u") or ("_s)) return rows;
    QString t = text.trimmed();
    if (t.isEmpty()) return rows;
    // The split below compares letter case exactly, so the usual spellings of the word are made
    // equal first.
    t.replace(u" And "_s, u" and "_s);
    t.replace(u" AND "_s, u" and "_s);
    const QStringList conditions = SplitOutsideQuotes(t, u" and "_s);
    static const QString ops[] = {u">"_s, u">="_s, u"<"_s, u"<="_s, u"="_s, u"like"_s};
    for (QString cond : conditions) {
        // One parenthesis is taken off at each end, the pair that BuildConditionFilter puts around
        // every condition. The trim that follows also removes the space it writes before "not".
        if (cond.startsWith(u'(')) cond.remove(0, 1);
        if (cond.endsWith(u')')) cond.chop(1);
        cond = cond.trimmed();
        bool negated = false;
        if (cond.startsWith(u"not "_s, Qt::CaseInsensitive)) {
            negated = true;
            cond = cond.mid(4).trimmed();
        }
        TConditionRow row;
        for (const auto& op : ops) {
            // The spaces around the operator tell ">" from ">=": " > " does not occur in "Qty >=
            // 5", so the order of the list does not matter for them.
            const QString spaced = u' ' + op + u' ';
            const qsizetype at = cond.indexOf(spaced, 0, Qt::CaseInsensitive);
            if (at < 0) continue;
            QString name = cond.left(at).trimmed();
            // A qualifier is cut off, so "t.Qty" is looked up as "Qty", the form in which
            // FindByName compares.
            const qsizetype dot = name.indexOf(u'.');
            if (dot >= 0) name = name.mid(dot + 1);
            const TQueryField* f = FindByName(fields, name);
            if (!f) throw EKvoError(u"字段名不存在: "_s + name);
            row.Label = f->DisplayLabel;
            // For "Name like '%ab%'" the quotes go first, then the wildcards, leaving "ab" as the
            // content with "包含", or "不包含" after a "not".
            QString content = Unquote(cond.mid(at + spaced.size()).trimmed());
            if (op == u"like"_s) content = UnescapeContains(content);
            row.Content = content.trimmed();
            if (op == u">"_s)
                row.Operator = OpGreater;
            else if (op == u"<"_s)
                row.Operator = OpLess;
            else if (op == u">="_s)
                row.Operator = OpGreaterEqual;
            else if (op == u"<="_s)
                row.Operator = OpLessEqual;
            else if (op == u"="_s)
                row.Operator = OpEqual;
            else
                row.Operator = negated ? OpNotContains : OpContains;
            break;
        }
        // A condition without a known operator leaves its row empty.
        rows.push_back(row);
    }
    return rows;
}

// Sort and group dialogs --------------------------------------------------------------------

bool IsOfferedForSort(const TQueryField& f) {
    // These two are tested by name before anything else, so they can be sorted by even when the
    // grid hides them.
    if (f.FieldName.compare(u"AppendTime"_s, Qt::CaseInsensitive) == 0 ||
        f.FieldName.compare(u"ModifyTime"_s, Qt::CaseInsensitive) == 0)
        return true;
    if (!f.Visible || !f.IsData || StartsWithCalcField(f)) return false;
    switch (f.Type) {
    case TQueryField::Kind::String:
    case TQueryField::Kind::Integer:
    case TQueryField::Kind::Float:
    case TQueryField::Kind::Date:
    case TQueryField::Kind::DateTime:
        return true;
    default:
        return false;
    }
}

bool IsOfferedForGroup(const TQueryField& f) {
    // A label with "|" is not offered, and neither are float columns, although sorting by them is
    // possible.
    if (!f.Visible || !f.IsData || f.DisplayLabel.contains(u'|')) return false;
    return f.Type == TQueryField::Kind::String || f.Type == TQueryField::Kind::Integer ||
           f.Type == TQueryField::Kind::Date || f.Type == TQueryField::Kind::DateTime;
}

std::vector<TSortRow> ParseSortText(const TQueryFields& fields, const QString& text) {
    std::vector<TSortRow> rows;
    // "Qty desc,Name" gives two rows, the first descending and the second ascending. An item whose
    // field is unknown keeps its place as an empty row, which BuildSortText later leaves out.
    for (const kvo::data::SortTextItem& item : kvo::data::parseSortText(text)) {
        TSortRow row;
        // An item without a direction sorts ascending, as the grid reads it.
        if (const TQueryField* f = item.fieldName.isEmpty() ? nullptr : FindByName(fields, item.fieldName)) {
            row.Label = f->DisplayLabel;
            row.Direction = item.descending ? u"从大到小"_s : u"从小到大"_s;
        }
        rows.push_back(row);
    }
    return rows;
}

QString BuildSortText(const TQueryFields& fields, const std::vector<TSortRow>& rows) {
    QStringList items;
    for (const auto& row : rows) {
        if (row.Label.isEmpty()) continue;
        const TQueryField* f = FindByLabel(fields, row.Label);
        if (!f) continue;
        // Anything other than "从大到小", an empty direction included, sorts ascending. The direction
        // is always written out, so "Name" read by ParseSortText comes back as "Name asc".
        items.append(f->FieldName + (row.Direction == u"从大到小"_s ? u" desc"_s : u" asc"_s));
    }
    return items.join(u',');
}

std::vector<QString> ParseGroupText(const TQueryFields& fields, const QString& text) {
    std::vector<QString> rows;
    const QString t = text.trimmed();
    if (t.isEmpty()) return rows;
    const auto items = t.split(u',');
    for (const auto& item : items) {
        const TQueryField* f = FindByName(fields, item.trimmed());
        // An unknown field becomes an empty label, so the later levels keep their positions in the
        // dialog; BuildGroupText skips it when writing.
        rows.push_back(f ? f->DisplayLabel : QString());
    }
    return rows;
}

QString BuildGroupText(const TQueryFields& fields, const std::vector<QString>& labels) {
    QStringList names;
    for (const auto& label : labels) {
        if (label.isEmpty()) continue;
        // Labels that no longer match a field are dropped silently, and the order of the others,
        // which is the nesting of the groups, is kept.
        if (const TQueryField* f = FindByLabel(fields, label)) names.append(f->FieldName);
    }
    return names.join(u',');
}

} // namespace query_text
