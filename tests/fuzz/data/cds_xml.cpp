// libFuzzer target: XML data packets.
#include "FuzzCommon.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1 << 20)) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // Only the XML decoder.
    if (bytes.startsWith("\x96\x19")) return 0;
    kvo::fuzz::exercise(bytes);
    return 0;
}
