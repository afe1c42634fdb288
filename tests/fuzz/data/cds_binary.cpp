// libFuzzer target: binary client data-set packets.
#include "FuzzCommon.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Only the binary decoder: inputs that are not binary packets go to the XML target.
    if (size < 4 || data[0] != 0x96 || data[1] != 0x19) return 0;
    kvo::fuzz::exercise(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
