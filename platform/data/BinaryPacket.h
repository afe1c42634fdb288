#pragma once

// The binary client data-set packet: reading into a record store and writing one out.
// Reading checks every count and length against the bytes that remain before it allocates, and
// raises EDatabaseError ("数据包格式错误：…") on anything it cannot read.

#include "platform/data/PacketCommon.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <memory>

namespace kvo::data {

bool looksLikeBinaryPacket(QByteArrayView bytes);
// The rows of a packet's top level as its header gives them (before anything else is read).
uint32_t binaryPacketRows(QByteArrayView bytes);

// What reading a packet from outside may take, each checked before a level's rows are built
// (the top level's from the header, a nested level's from its count): a packet beyond either
// raises EDatabaseError ("提交的数据太多，不能保存") having built nothing of them. A null cell is
// two bits of a packet but a whole cell of the store, so rows of many null cells cost far more
// than their bytes; the memory is what the cells take in the store, plus what the reader makes of
// each cell and row afterwards (perCell, perRow). Text and bytes are not counted: they take no
// more than twice what they take in the packet.
struct DecodeBounds {
    uint32_t maxRows = 0;  // rows of all levels together; 0: any
    uint64_t maxBytes = 0; // 0: any
    uint32_t perCell = 0;
    uint32_t perRow = 0;
    // Told what a level's rows will take (as maxBytes counts it) before they are built, once
    // they are within the bounds above; it may refuse them by raising.
    std::function<void(uint64_t bytes)> reserve;
};
// The memory rows of a level of these fields take once read, as DecodeBounds counts it.
uint64_t decodedRowBytes(const std::vector<FieldDesc>& fields, const DecodeBounds& bounds);

// maxRows > 0 bounds the rows of all levels together: a packet with more raises EDatabaseError
// ("提交的数据太多，不能保存") before they are read.
std::shared_ptr<RecordStore> decodeBinaryPacket(QByteArrayView bytes, uint32_t maxRows = 0);
std::shared_ptr<RecordStore> decodeBinaryPacket(QByteArrayView bytes, const DecodeBounds& bounds);
QByteArray encodeBinaryPacket(RecordStore& root, const EncodeOptions& opts = {});

// A packet of one level without nested sets, written row by row straight into its bytes: the
// level's metadata first, then each row's cells as they come, in column order (a column left
// out is null). The bytes are those encodeBinaryPacket writes of the same rows. The values are
// the ones the store would hold: checks and conversions are the caller's. Only fields whose
// length prefix holds the longest value they take (canStream): a packet's widths are fixed
// before its first row.
class BinaryRowWriter {
public:
    // EDatabaseError when a field cannot stream; memory: an earlier packet, written over.
    explicit BinaryRowWriter(RecordStore& emptyLevel, QByteArray&& memory = {});
    // A writer of the same level as unwritten (one that has written no row), its metadata copied
    // rather than worked out again: for many packets of the same columns.
    BinaryRowWriter(const BinaryRowWriter& unwritten, QByteArray&& memory);
    ~BinaryRowWriter();
    BinaryRowWriter(const BinaryRowWriter&) = delete;
    BinaryRowWriter& operator=(const BinaryRowWriter&) = delete;

    static bool canStream(const FieldDesc& field);

    void beginRow();
    void setInteger(int column, int64_t value); // integers and booleans
    void setDouble(int column, double value);   // floats and Currency money
    void setBcd(int column, const TBcd& value);
    void setDay(int column, int32_t day); // dates: the store's day number
    void setMs(int column, int64_t ms);   // date-times: the store's milliseconds
    void setText(int column, QStringView value);
    // UTF-8 as it is stored, cut to maxUnits UTF-16 units when maxUnits > 0 (as setText of the
    // text cut so); written straight into the packet.
    void setTextUtf8(int column, QByteArrayView value, int maxUnits);
    void endRow();

    uint32_t rows() const;
    QByteArray finish(); // the packet; the writer is spent

private:
    struct Data;
    std::unique_ptr<Data> d;
};

// Builds the records of a level from rows read in packet order (shared with the XML reader).
struct LoadedLevel {
    RecordStore* store = nullptr;
    std::vector<uint32_t> slots; // physical rows in packet order
    std::vector<uint8_t> statuses;
    std::vector<uint32_t> masterSlots; // parent level's slot of each row (nested levels)
    std::vector<uint32_t> changeLog;   // triplets, when the level has one
    bool hasChangeLog = false;
    std::vector<uint32_t> recOfSlot;                    // filled by buildRecords
    std::vector<std::unique_ptr<LoadedLevel>> children; // by column (null for others)
};
void buildRecords(LoadedLevel& level, const LoadedLevel* parent);

// Extracts CHANGE_LOG from a level's params (leaving an empty placeholder at its place).
bool takeChangeLog(Schema& s, std::vector<uint32_t>& triplets);

} // namespace kvo::data
