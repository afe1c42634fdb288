// Feeds arbitrary bytes to the .xlsx reader as a whole file (the zip container and everything in
// it): every input must either read or fail with EOfficeError.
#include "ExerciseWorkbook.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvo::fuzz::ExerciseXlsx(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
