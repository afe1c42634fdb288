#pragma once

// The XML form of client data-set packets (DATAPACKET Version="2.0"), read and written.

#include "platform/data/PacketCommon.h"

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

namespace kvo::data {

bool looksLikeXmlPacket(QByteArrayView bytes);
std::shared_ptr<RecordStore> decodeXmlPacket(QByteArrayView bytes);
QByteArray encodeXmlPacket(RecordStore& root, const EncodeOptions& opts = {});

} // namespace kvo::data
