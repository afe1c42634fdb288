#pragma once

// The binary client data-set packet: reading into a record store and writing one out.
// Reading checks every count and length against the bytes that remain before it allocates, and
// raises EDatabaseError ("数据包格式错误：…") on anything it cannot read.

#include "platform/data/PacketCommon.h"

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

namespace kvo::data {

bool looksLikeBinaryPacket(QByteArrayView bytes);
// maxRows > 0 bounds the rows of all levels together: a packet with more raises EDatabaseError
// ("提交的数据太多，不能保存") before they are read.
std::shared_ptr<RecordStore> decodeBinaryPacket(QByteArrayView bytes, uint32_t maxRows = 0);
QByteArray encodeBinaryPacket(RecordStore& root, const EncodeOptions& opts = {});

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
