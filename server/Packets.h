#pragma once

// Data packets on the server side: query results become client data-set packets, change sets
// (Delta packets) become rows to apply. Both travel zlib-compressed inside byte arrays.

#include "platform/data/DataTypes.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <vector>

namespace kvo::server {

// zlib at the default level; UnpackBytes refuses corrupt data and stops at limit bytes
// (ECompressionError), so a small bomb never grows large.
QByteArray PackBytes(const QByteArray& data);
QByteArray UnpackBytes(const QByteArray& data, qsizetype limit = qsizetype(64) << 20);

struct ResultColumn {
    QString name;
    TFieldType type = ftWideString;
    int size = 0;
    TProviderFlags flags = TProviderFlags(pfInUpdate) | pfInWhere;
};

// Values per row in column order: QString, qlonglong, double, bool, Currency, QDateTime,
// QByteArray or null.
struct ResultSet {
    std::vector<ResultColumn> columns;
    std::vector<std::vector<QVariant>> rows;
};

// The binary data packet (metadata included) of a result set, not compressed.
QByteArray BuildPacket(const ResultSet& result);

// One change of a Delta packet.
struct DeltaChange {
    enum Kind { Insert, Delete, Modify } kind = Insert;
    std::vector<QVariant> oldValues; // Delete and Modify: the row as the client read it
    std::vector<QVariant> newValues; // Insert: all values; Modify: the new values
    std::vector<bool> changed;       // Modify: the fields the client changed
};

struct DeltaSet {
    std::vector<ResultColumn> columns; // names, types and provider flags as the client sent them
    std::vector<DeltaChange> changes;  // in the order the client made them
};

// Reads a Delta packet (not compressed); a packet that is no Delta raises EDatabaseError.
DeltaSet ReadDelta(const QByteArray& packet);

} // namespace kvo::server
