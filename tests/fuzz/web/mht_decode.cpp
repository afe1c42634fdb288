// Help documents come from the server and from the cache folder: the decoder must fail cleanly
// on anything.
#include "platform/base/TextCodec.h"
#include "platform/web/HtmlCleaner.h"
#include "platform/web/MhtDocument.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const TMhtDocument doc = TMhtDocument::Decode(bytes);
        for (qsizetype i = 0; i < doc.Resources().size(); ++i)
            (void)doc.ResourceFor(doc.ResourceUrl(i));
    } catch (const EMhtError&) {
    }
    (void)TMhtDocument::FromHtml(bytes);
    (void)CleanHtml(QString::fromUtf8(bytes), [](const QString& ref) { return ref.left(3); });
    (void)DecodeText(bytes, "gbk");
    return 0;
}
