/*
 * Presents one change of a Delta as the row it would leave behind, for the rules at the end to
 * test. They read through value() or text(), so they cover unchanged fields too. readStored has to
 * run first where a check must rest on the database and not on what the client says it read. set
 * and trimTexts write into the Delta's change itself.
 */
#include "server/ChangeRow.h"

#include "platform/base/Errors.h"
#include "server/CallContext.h"
#include "server/ServerDb.h"

using namespace Qt::StringLiterals;

namespace kvo::server {

int ChangeRow::column(QStringView name) const {
    for (size_t i = 0; i < m_delta.columns.size(); ++i)
        if (m_delta.columns[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

QVariant ChangeRow::value(QStringView name) const {
    const int i = column(name);
    // With an old value of 5 from the client, 7 in the database and no change, the answer is 5
    // before readStored and 7 after it; a change to 9 gives 9 either way.
    if (i >= 0 && changed(name)) return m_change.newValues[size_t(i)];
    if (m_stored) return m_stored->value(name.toString().toLower());
    if (i < 0) return {};
    return m_change.oldValues[size_t(i)];
}

QVariant ChangeRow::storedValue(QStringView name) const {
    return m_stored ? m_stored->value(name.toString().toLower()) : QVariant();
}

QVariant ChangeRow::oldValue(QStringView name) const {
    const int i = column(name);
    if (i < 0 || m_change.kind == DeltaChange::Insert) return {};
    return m_change.oldValues[size_t(i)];
}

bool ChangeRow::changed(QStringView name) const {
    const int i = column(name);
    // Each column sent with an Insert counts as changed, and none of a Delete does.
    return i >= 0 && (m_change.kind == DeltaChange::Insert ||
                      (m_change.kind == DeltaChange::Modify && m_change.changed[size_t(i)]));
}

void ChangeRow::set(QStringView name, const QVariant& v) {
    const int i = column(name);
    if (i < 0) return;
    m_change.newValues[size_t(i)] = v;
    // Without this mark value() would go on answering the earlier value. An Insert needs none.
    if (m_change.kind == DeltaChange::Modify) m_change.changed[size_t(i)] = true;
}

void ChangeRow::trimTexts() {
    for (size_t i = 0; i < m_delta.columns.size(); ++i) {
        QVariant& v = m_change.newValues[i];
        if (v.metaType() == QMetaType::fromType<QString>() && v.toString() != v.toString().trimmed())
            v = v.toString().trimmed();
    }
}

bool ChangeRow::readStored(CallContext& c, const QString& table, std::initializer_list<QStringView> keys) {
    QStringList where{u"CompanyCode = ?"_s};
    std::vector<QVariant> params{c.company()};
    for (QStringView k : keys) {
        where << u"\"%1\" = ?"_s.arg(k.toString());
        // The old value finds the row even when the change alters the key itself. An Insert has no
        // old values, and comparing with NULL matches no row, so the answer is then false.
        params.push_back(oldValue(k));
    }
    Statement st(c.db(), u"SELECT * FROM \"%1\" WHERE %2"_s.arg(table, where.join(u" AND "_s)));
    st.bindAll(params);
    if (!st.next()) return false;
    QVariantMap stored;
    for (int i = 0; i < st.columnCount(); ++i) {
        QVariant v = st.value(i);
        // Money is stored in ten-thousandths.
        if (st.columnDeclType(i).compare(u"CURRENCY", Qt::CaseInsensitive) == 0 && st.isInteger(i))
            v = QVariant::fromValue(Currency::fromRaw(st.integer(i)));
        stored.insert(st.columnName(i).toLower(), v);
    }
    m_stored = std::move(stored);
    return true;
}

void RequireTexts(const ChangeRow& row, std::initializer_list<FieldLabel> fields) {
    for (const FieldLabel& f : fields) {
        // A missing value is the column's own rule (a required column refuses it by name).
        const QVariant v = row.value(f.field);
        if (!v.isNull() && v.toString().trimmed().isEmpty())
            throw EKvoError(QString::fromUtf16(f.label) + u" 不能空白"_s);
    }
}

void RequireWord(const ChangeRow& row, QStringView field, const QString& a, const QString& b,
                 const QString& message) {
    const QString v = row.text(field);
    // The text is already trimmed, but case counts. A null reads as an empty text, so it is not
    // let through as RequireTexts does.
    if (v != a && v != b) throw EKvoError(message);
}

std::optional<Currency> MoneyOf(const QVariant& v) {
    if (v.isNull() || !v.isValid()) return std::nullopt;
    if (v.metaType() == QMetaType::fromType<Currency>()) return v.value<Currency>();
    return Currency::fromDouble(v.toDouble());
}

void RequireMoneyRange(const ChangeRow& row, QStringView field, const QString& label) {
    const auto m = MoneyOf(row.value(field));
    if (!m) return;
    if (*m < Currency()) throw EKvoError(label + u" 不能小于零"_s);
    // Both bounds are allowed: 0 and 10000000 pass, 10000000.01 does not.
    if (*m > Currency::fromInt(10000000)) throw EKvoError(label + u" 数值太大"_s);
}

} // namespace kvo::server
