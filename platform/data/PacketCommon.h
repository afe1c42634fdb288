#pragma once

// What the binary and XML packet writers share: field parameters, data-set parameters, and the
// plan of rows to write (a data packet in natural order, a change-logged data packet in
// physical order with CHANGE_LOG, or a delta).

#include "platform/data/RecordStore.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <unordered_map>
#include <vector>

namespace kvo::data {

enum class PacketKind : uint8_t { Data, Delta };

struct EncodeOptions {
    PacketKind kind = PacketKind::Data;
    // Blob values are marked "not fetched" instead of written (data packets only).
    bool blobsOnDemand = false;
    // Top-level records to write, in this order (a cursor's rows); null: every live record in
    // natural order (or the physical rows when there is a change log).
    const RowList* topRecords = nullptr;
    // Write the change log when there is one (false: current values only, as a clean packet).
    bool withChangeLog = true;
};

// Known parameter names.
namespace pname {
inline const QByteArray Width = QByteArrayLiteral("WIDTH");
inline const QByteArray Decimals = QByteArrayLiteral("DECIMALS");
inline const QByteArray SubType = QByteArrayLiteral("SUBTYPE");
inline const QByteArray Origin = QByteArrayLiteral("ORIGIN");
inline const QByteArray ProvFlags = QByteArrayLiteral("PROVFLAGS");
inline const QByteArray FieldName = QByteArrayLiteral("FIELDNAME");
inline const QByteArray ChangeLog = QByteArrayLiteral("CHANGE_LOG");
inline const QByteArray DatasetDelta = QByteArrayLiteral("DATASET_DELTA");
inline const QByteArray AutoIncValue = QByteArrayLiteral("AUTOINCVALUE");
inline const QByteArray Lcid = QByteArrayLiteral("LCID");
inline const QByteArray ReadOnly = QByteArrayLiteral("READONLY");
inline const QByteArray DefaultOrder = QByteArrayLiteral("DEFAULT_ORDER");
inline const QByteArray PrimaryKey = QByteArrayLiteral("PRIMARY_KEY");
inline const QByteArray MdFieldLinks = QByteArrayLiteral("MD_FIELDLINKS");
} // namespace pname

[[noreturn]] void badPacket(const QString& why);

// --- parameter values ---
// The byte length of a param value of the given type starting at p (remaining bytes avail);
// -1 when it does not fit.
int64_t paramValueLength(uint32_t type, const char* p, size_t avail);
bool paramAsInt(const Param& p, int64_t& out);
bool paramAsString(const Param& p, QString& out);
bool paramAsIntArray(const Param& p, std::vector<int64_t>& out);
Param makeIntParam(const QByteArray& name, uint32_t type, int64_t v);
Param makeStringParam(const QByteArray& name, const QString& v);
Param makeUIntArrayParam(const QByteArray& name, uint32_t elemSize, const std::vector<uint32_t>& values);

// Raises when two fields of a level have the same name (ignoring case).
void checkUniqueNames(const Schema& s);
// Fills type, size, scale, subtype, origin, flags of a field read from a packet.
void interpretFieldParams(FieldDesc& f);
// The field's type word as a writer puts it out (before any widening of its length prefix for
// the texts written; see PacketPlan::typeWord), and its params.
uint32_t baseTypeWord(const FieldDesc& f);
uint32_t typeWordFor(const RecordStore& st, int col);
std::vector<Param> fieldParamsFor(const FieldDesc& f);
// Number of descriptors in the subtree below a nested field (for its type word and the header).
int descriptorCount(const Schema& s);

// --- rows to write ---
enum class RowMode : uint8_t {
    Natural,      // cells as stored (null and unchanged bits of delta rows kept)
    Full,         // every value
    OldBlobsNull, // original / deleted rows of a delta: blobs written as null
    Diff,         // modified row of a delta: cells equal to cmpSlot marked unchanged
    Later,        // a later version in a change-logged packet: nested field unchanged
};
enum class ChildKind : uint8_t { None, Natural, Physical, Delta, DeleteAll };

struct PlanRow {
    uint32_t rec = NoRec;
    uint32_t slot = NoSlot;
    uint32_t cmpSlot = NoSlot;
    uint8_t status = 0;
    RowMode mode = RowMode::Natural;
    ChildKind children = ChildKind::None;
};

enum class CellMode : uint8_t { Value, Null, Unchanged, NotFetched };

class PacketSink;

class PacketPlan {
public:
    PacketPlan(RecordStore& root, const EncodeOptions& opts);
    ~PacketPlan();

    RecordStore& root() { return m_root; }
    const EncodeOptions& options() const { return m_opts; }
    // Data-set params of a level as they are written (CHANGE_LOG filled in).
    std::vector<Param> datasetParams(const RecordStore& level) const;
    const std::vector<PlanRow>& topRows() const { return m_top; }
    // Rows below one master row for one nested column.
    std::vector<PlanRow> childRows(const RecordStore& level, int col, const PlanRow& master) const;
    // Cell modes of one row.
    void cellModes(const RecordStore& level, const PlanRow& row, std::vector<CellMode>& out) const;
    // Drives a sink through every row, recursively.
    void emitRows(PacketSink& sink) const;
    // The type word of a column in this packet (a length prefix widened for the texts written).
    uint32_t typeWord(const RecordStore& level, int col) const;
    // Every row the packet holds, nested rows included.
    void visitRows(const RecordStore& level, const std::vector<PlanRow>& rows,
                   const std::function<void(const RecordStore&, const PlanRow&)>& fn) const;

private:
    struct LevelInfo {
        bool physical = false;
        std::unordered_map<uint32_t, uint32_t> physNo; // slot -> 1-based physical number
        uint32_t nextNo = 0;
        std::vector<uint32_t> changeLog;
        // Delta: changed records by group, in change order.
        std::unordered_map<uint32_t, std::vector<uint32_t>> deltaByGroup;
        std::vector<uint32_t> deltaGroupOrder;
    };
    LevelInfo& info(const RecordStore& level) const;
    std::vector<PlanRow> physicalRows(const RecordStore& level, uint32_t group) const;
    std::vector<PlanRow> naturalRows(const RecordStore& level, uint32_t group) const;
    std::vector<PlanRow> deltaRows(const RecordStore& level, uint32_t group) const;
    std::vector<PlanRow> deleteAllRows(const RecordStore& level, uint32_t group) const;
    void prepareLevel(const RecordStore& level);
    void numberRows(const RecordStore& level, const std::vector<PlanRow>& rows);
    void emitLevel(PacketSink& sink, const RecordStore& level, const std::vector<PlanRow>& rows) const;

    RecordStore& m_root;
    EncodeOptions m_opts;
    std::vector<PlanRow> m_top;
    mutable std::unordered_map<const RecordStore*, LevelInfo> m_levels;
    mutable std::map<std::pair<const RecordStore*, int>, uint32_t> m_words;
};

// A writer of rows (binary or XML).
class PacketSink {
public:
    virtual ~PacketSink() = default;
    virtual void beginRow(const RecordStore& level, const PlanRow& row,
                          const std::vector<CellMode>& modes) = 0;
    virtual void cell(const RecordStore& level, int col, uint32_t slot, CellMode mode) = 0;
    virtual void beginNested(const RecordStore& level, int col, size_t count) = 0;
    virtual void endNested(const RecordStore& level, int col) = 0;
    virtual void endRow(const RecordStore& level) = 0;
};

// 8-byte fast path of Currency::fromDouble for packet values.
Currency currencyFromDouble(double v);

} // namespace kvo::data
