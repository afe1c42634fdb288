// Feeds arbitrary bytes to the .docx reader: every input must either read or fail with
// EOfficeError, and whatever reads must survive the template filler's text and table operations,
// a save and a second reading.
#include "platform/office/OfficeError.h"
#include "platform/office/WordDocument.h"

#include <cstddef>
#include <cstdint>

using namespace Qt::StringLiterals;

namespace {

void exercise(TWordDocument& doc) {
    (void)doc.text();
    (void)doc.tables();
    int seen = 0;
    for (pugi::xml_node p : doc.paragraphs()) {
        if (++seen > 2000) break;
        const QString text = TWordDocument::paragraphText(p);
        const qsizetype lt = text.indexOf(u'<');
        const qsizetype gt = lt < 0 ? -1 : text.indexOf(u'>', lt);
        if (gt > lt) TWordDocument::replaceText(p, int(lt), int(gt - lt + 1), u"值\n第二行"_s);
        (void)TWordDocument::runAt(p, 0);
    }
    for (pugi::xml_node p : doc.paragraphs())
        for (pugi::xml_node tc = p.parent(); tc; tc = tc.parent())
            if (std::string_view(tc.name()).ends_with("tc")) {
                doc.setCellText(tc, u"格"_s, pugi::xml_node());
                return;
            }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        auto doc = TWordDocument::fromData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)),
                                           u"fuzz.docx"_s);
        exercise(*doc);
        auto again = TWordDocument::fromData(doc->saveData(), u"again.docx"_s);
        exercise(*again);
    } catch (const EOfficeError&) {
    }
    return 0;
}
