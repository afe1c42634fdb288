#pragma once

// Data packets on the server side: query results become client data-set packets, change sets
// (Delta packets) become rows to apply. Both travel zlib-compressed inside byte arrays.

#include "platform/base/Currency.h"
#include "platform/data/BinaryPacket.h"
#include "platform/data/DataTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace kvo::server {

// zlib at its fastest level, a small answer stored uncompressed in the stream; UnpackBytes refuses
// corrupt data and stops at limit bytes (ECompressionError), so a small bomb never grows large.
QByteArray PackBytes(const QByteArray& data);
// `grow` is told what the unpacked bytes' buffer grows by before it grows, and may refuse it by
// raising.
QByteArray UnpackBytes(const QByteArray& data, qsizetype limit = qsizetype(64) << 20,
                       const std::function<void(qsizetype)>& grow = {});
// The first `bytes` of the unpacked data (fewer when it is shorter), nothing more unpacked.
QByteArray UnpackedHead(const QByteArray& data, qsizetype bytes);

// While it lives, what the thread packs goes to a client on the same machine: stored in the zlib
// stream whatever its size, as no link is there to spare bytes on, only time to lose packing
// (and unpacking) them.
class LocalAnswers {
public:
    explicit LocalAnswers(bool local);
    ~LocalAnswers();
    LocalAnswers(const LocalAnswers&) = delete;
    LocalAnswers& operator=(const LocalAnswers&) = delete;

private:
    bool m_before;
};

struct ResultColumn;
using ResultColumns = std::vector<ResultColumn>;

struct ResultColumn {
    QString name;
    TFieldType type = ftWideString;
    int size = 0;
    TProviderFlags flags = TProviderFlags(pfInUpdate) | pfInWhere;
    // The columns of a nested data set (type ftDataSet): a bill's lines inside its head.
    std::shared_ptr<const ResultColumns> children;
};

struct ResultSet;
// The rows a nested column holds for one row.
using NestedRows = std::shared_ptr<const std::vector<std::vector<QVariant>>>;

// Values per row in column order: QString, qlonglong, double, bool, Currency, QDateTime,
// QByteArray, NestedRows (for a nested column) or null.
struct ResultSet {
    ResultColumns columns;
    std::vector<std::vector<QVariant>> rows;
};

// The binary data packet (metadata included) of a result set, not compressed.
QByteArray BuildPacket(const ResultSet& result);

// A packet filled row by row with typed values, straight into the packet's bytes: no value
// object per cell, no record kept. The packet is the one BuildPacket makes of the same rows.
// Only columns without nested sets, bytes or blobs, texts of a bounded width (canWrite); the
// values in column order.
class PacketWriter {
public:
    explicit PacketWriter(const ResultColumns& columns);
    ~PacketWriter();
    PacketWriter(const PacketWriter&) = delete;
    PacketWriter& operator=(const PacketWriter&) = delete;

    static bool canWrite(const ResultColumns& columns);

    void beginRow(); // every field null until set
    void setInteger(int column, qint64 value);
    void setReal(int column, double value);
    void setMoney(int column, Currency value);
    void setWallClock(int column, const QDateTime& value);
    void setWallClock(int column, QDate date, QTime time);
    void setWallClockMs(int column, int64_t ms); // milliseconds since 0001-01-01 00:00 (dbWallClockMs)
    void setText(int column, QStringView value);
    void setTextUtf8(int column, QByteArrayView value); // as stored: no text object in between
    void endRow();

    QByteArray packet(); // not compressed
    QByteArray packed(); // compressed (PackBytes); the thread's next answer reuses the memory

private:
    struct Data;
    std::unique_ptr<Data> d;
};

struct DeltaSet;

// One change of a Delta packet.
struct DeltaChange {
    // Details: the row itself is unchanged, only rows of its nested sets changed.
    enum Kind { Insert, Delete, Modify, Details } kind = Insert;
    std::vector<QVariant> oldValues; // Delete, Modify, Details: the row as the client read it
    std::vector<QVariant> newValues; // Insert: all values; Modify: the new values
    std::vector<bool> changed;       // Modify: the fields the client changed
    // The changes of the row's nested sets, one per nested column (DeltaSet::nested order).
    std::vector<DeltaSet> details;
};

// The right a change asks of the caller: CanDelete for a delete, CanModify otherwise.
QString rightOf(const DeltaChange& change);

struct DeltaSet {
    ResultColumns columns;            // names, types and provider flags as the client sent them
    std::vector<DeltaChange> changes; // in the order the client made them
    std::vector<int> nested;          // the columns that are nested sets
};

// Reads a Delta packet (not compressed), nested sets included; a packet that is no Delta raises
// EDatabaseError. maxRows > 0 bounds the packet's rows of all levels before they are read; bounds
// also what they take once read, the changes made of them counted.
DeltaSet ReadDelta(const QByteArray& packet, uint32_t maxRows = 0);
DeltaSet ReadDelta(const QByteArray& packet, data::DecodeBounds bounds);

} // namespace kvo::server

Q_DECLARE_METATYPE(kvo::server::NestedRows)
