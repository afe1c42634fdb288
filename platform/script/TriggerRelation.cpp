/*
 * Turns the field-definition rows of a module into two results: which columns must be recomputed
 * after a column, and in which order the columns of a new record are filled. The build splits each
 * formula into tokens and matches them against labels to find direct dependents, expands these
 * recursively into full chains, then merges the chains into one sequence. MergeFieldLists carries
 * the ordering throughout: keeping the last occurrence pushes a dependent behind what it depends
 * on. The lookup reads what the last successful build stored.
 */
#include "platform/script/TriggerRelation.h"

#include "platform/script/FormulaCalls.h"
#include "platform/script/FormulaProgram.h"

#include <QHash>

#include <functional>

using namespace Qt::StringLiterals;

namespace kvo::script {

namespace {

// Drops every call of a function from the tokens, last call first.
void removeCalls(QStringList& toks, const QString& name) {
    // Going backwards keeps the indexes still to be visited valid after a removal, and takes out
    // an inner call before the one around it.
    for (qsizetype i = toks.size(); i-- > 0;) {
        if (toks[i].compare(name, Qt::CaseInsensitive) != 0) continue;
        const size_t close = CallClose(size_t(toks.size()), size_t(i), name,
                                       [&](size_t k, QStringView t) { return toks[qsizetype(k)] == t; });
        toks.remove(i, qsizetype(close) - i + 1);
    }
}

bool isFixedReportRow(const QString& fieldName) {
    // Compared with exact case, unlike the column ids elsewhere here.
    static const QStringList fixed = {u"ModuleA"_s, u"ModuleB"_s, u"Relation"_s,
                                      u"FieldsA"_s, u"FieldsB"_s, u"Filter"_s};
    return fixed.contains(fieldName);
}

bool isStoredApart(const QString& dataType) {
    return dataType == u"图片类型" || dataType == u"附件类型" || dataType == u"模板类型" ||
           dataType == u"Html类型";
}

} // namespace

QString MergeFieldLists(QStringView a, QStringView b) {
    QStringList items;
    for (QStringView part : {a, b})
        for (QStringView item : part.split(u','))
            if (!item.isEmpty()) items << item.toString();
    // Keep the last occurrence of each id.
    QHash<QString, qsizetype> last;
    // A later insert overwrites the earlier index, so "a,b" with "A,c" gives "b,A,c": position and
    // spelling come from the last occurrence.
    for (qsizetype i = 0; i < items.size(); ++i)
        last.insert(items[i].toLower(), i);
    QStringList out;
    for (qsizetype i = 0; i < items.size(); ++i)
        if (last.value(items[i].toLower()) == i) out << items[i];
    return out.join(u',');
}

void TriggerRelation::build(const std::vector<TriggerFieldRow>& rows) {
    m_relations.clear();
    m_sequence.clear();

    // Direct dependents per column, in the order the columns first received one.
    QStringList order;
    QHash<QString, QString> direct;  // lower-case id -> comma list
    QHash<QString, QString> spelled; // lower-case id -> id as written
    for (const TriggerFieldRow& row : rows) {
        // Only a default that starts with "=" is a formula; such a row can gain sources, while a
        // row of either sort can be one.
        if (!row.defaultValue.startsWith(u'=')) continue;
        QStringList toks = SplitTokens(row.defaultValue, true);
        removeCalls(toks, u"PRIOR"_s);
        removeCalls(toks, u"MAX"_s);
        for (const QString& t : toks) {
            for (const TriggerFieldRow& source : rows) {
                if (source.displayLabel.compare(t, Qt::CaseInsensitive) != 0) continue;
                const QString key = source.fieldName.toLower();
                if (!direct.contains(key)) {
                    order << key;
                    spelled.insert(key, source.fieldName);
                }
                direct[key] = MergeFieldLists(direct.value(key), row.fieldName);
            }
        }
    }

    auto labelOf = [&](const QString& id) {
        // Falls back to the id itself when no row has it.
        for (const TriggerFieldRow& r : rows)
            if (r.fieldName.compare(id, Qt::CaseInsensitive) == 0) return r.displayLabel;
        return id;
    };

    // Closure: every dependent, through other formula columns, within as many expansion steps
    // as there are rows (a cycle always runs out of them).
    const int limit = int(rows.size());
    QStringList relations;
    for (const QString& key : order) {
        int steps = 0;
        std::function<QString(const QString&)> expand = [&](const QString& list) -> QString {
            ++steps;
            QString result = list;
            for (QStringView id : QStringView(list).split(u',', Qt::SkipEmptyParts)) {
                if (steps > limit)
                    throw EFormulaError(u"公式定义错误：列 "_s + labelOf(id.toString()) + u" 被循环引用"_s);
                const auto next = direct.constFind(id.toString().toLower());
                // Appending the deeper dependents moves them behind their sources: with A used by
                // "C,B" and B used by "C", the list for A goes from "C,B" to "B,C".
                if (next != direct.constEnd()) result = MergeFieldLists(result, expand(next.value()));
            }
            return result;
        };
        relations << spelled.value(key) + u'=' + expand(direct.value(key));
    }

    QString sequence;
    for (const QString& line : relations) {
        const qsizetype eq = line.indexOf(u'=');
        // The column goes in before its dependents, and a later chain pulls shared columns further
        // back together with what depends on them.
        sequence = MergeFieldLists(sequence, line.left(eq) + u',' + line.mid(eq + 1));
    }
    // Plain columns go in front, so they come before the chains in reverse row order.
    for (const TriggerFieldRow& row : rows) {
        // A skipped row can still be in the sequence through a formula chain.
        if (isStoredApart(row.dataType) || isFixedReportRow(row.fieldName)) continue;
        sequence = MergeFieldLists(row.fieldName, sequence);
    }
    // Stored only once nothing can throw any more, so a refused definition leaves both lists
    // empty.
    m_relations = relations;
    m_sequence = sequence;
}

QString TriggerRelation::relationFields(QStringView fieldName) const {
    for (const QString& line : m_relations) {
        const qsizetype eq = line.indexOf(u'=');
        if (QStringView(line).left(eq).compare(fieldName, Qt::CaseInsensitive) == 0) return line.mid(eq + 1);
    }
    return QString();
}

} // namespace kvo::script
