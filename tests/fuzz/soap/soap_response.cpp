// Fuzz entry: any bytes as a SOAP answer and as a SOAP request. Both parsers must either return
// or raise one of the SOAP errors; every value read must convert without crashing.
#include "platform/soap/SoapEnvelope.h"
#include "platform/soap/SoapErrors.h"

#include <cstddef>
#include <cstdint>

using namespace kvo::soap;

namespace {

void touch(const SoapParams& values) {
    for (const SoapParam& p : values) {
        try {
            (void)fromSoap<QVariant>(p.value, p.name);
            (void)fromSoap<Currency>(p.value, p.name);
            (void)fromSoap<QDateTime>(p.value, p.name);
        } catch (const ESoapError&) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    try {
        const SoapResponse r = parseResponse(text, size);
        touch(r.values);
        (void)r.result();
    } catch (const ESoapFault&) {
    } catch (const ESoapError&) {
    }
    try {
        const SoapRequest r = parseRequest(text, size);
        touch(r.params);
    } catch (const ESoapError&) {
    }
    return 0;
}
