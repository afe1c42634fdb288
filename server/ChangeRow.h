#pragma once

// One change of a Delta as the apply methods' checks see it: the row's values after the change
// (the new value of a changed field, else its earlier value) and the few rules every master-data
// save re-checks on this side.

#include "platform/base/Currency.h"
#include "server/Packets.h"

#include <QString>
#include <QStringView>
#include <QVariant>

#include <initializer_list>
#include <optional>

namespace kvo::server {

class CallContext;
class ServerDb;

class ChangeRow {
public:
    ChangeRow(const DeltaSet& delta, DeltaChange& change) : m_delta(delta), m_change(change) {}

    int column(QStringView name) const;
    // The value after the change; for a field it does not change, the stored value when
    // readStored ran, else the value the client says it read.
    QVariant value(QStringView name) const;
    QString text(QStringView name) const { return value(name).toString().trimmed(); }
    // The stored value of the row (after readStored; null before).
    QVariant storedValue(QStringView name) const;
    // The value the client says the row had before (Modify and Delete).
    QVariant oldValue(QStringView name) const;
    bool changed(QStringView name) const;
    void set(QStringView name, const QVariant& v);
    // Every text the client sends is stored trimmed.
    void trimTexts();
    // Reads the stored row (by the old values of the key columns, within the company) so that
    // value() of unchanged fields answers what is stored, whatever the client says it read.
    // False when there is no such row.
    bool readStored(CallContext& c, const QString& table, std::initializer_list<QStringView> keys);
    const DeltaChange& change() const { return m_change; }
    bool isInsert() const { return m_change.kind == DeltaChange::Insert; }
    bool isDelete() const { return m_change.kind == DeltaChange::Delete; }

private:
    const DeltaSet& m_delta;
    DeltaChange& m_change;
    std::optional<QVariantMap> m_stored; // lower-case column name → value
};

struct FieldLabel {
    const char16_t* field;
    const char16_t* label;
};

// A field that holds a text holds more than blanks, else "<label> 不能空白" (a null is left to the
// column's own rule).
void RequireTexts(const ChangeRow& row, std::initializer_list<FieldLabel> fields);
// The field holds one of two words, else message.
void RequireWord(const ChangeRow& row, QStringView field, const QString& a, const QString& b,
                 const QString& message);
// A money value as the Delta carries it (currency or the packet's double); nullopt for null.
std::optional<Currency> MoneyOf(const QVariant& v);
// A money field within 0..10000000, else "<label> 不能小于零" / "<label> 数值太大".
void RequireMoneyRange(const ChangeRow& row, QStringView field, const QString& label);

} // namespace kvo::server
