// Feeds arbitrary bytes to the parts inside an .xlsx rather than to the zip around them: the
// first byte picks the part (sheet, styles, shared strings, workbook, its relationships), the
// rest replaces it in a sound workbook, so the mutations reach the XML readers directly.
#include "ExerciseWorkbook.h"
#include "platform/office/XlsxPackage.h"

#include <array>
#include <cstddef>
#include <cstdint>

using namespace Qt::StringLiterals;

namespace {

const std::array<QString, 5> Parts = {u"xl/worksheets/sheet1.xml"_s, u"xl/styles.xml"_s,
                                      u"xl/sharedStrings.xml"_s, u"xl/workbook.xml"_s,
                                      u"xl/_rels/workbook.xml.rels"_s};

// A sound workbook with a text, a number, a date, a formula and a merged range.
const QByteArray& Template() {
    static const QByteArray bytes = [] {
        TSpreadsheetWorkbook book;
        TSpreadsheetSheet& s = book.sheet(0);
        s.setText(1, 1, u"名称"_s);
        s.setText(1, 2, u"数量"_s);
        s.setText(2, 1, u"华为"_s);
        s.setNumber(2, 2, 3);
        s.setDate(3, 1, QDate(2024, 2, 29));
        s.setText(3, 2, u"=B2*2"_s);
        s.addMergedRange(TSpreadsheetRange::parse(u"A5:B5"));
        return book.saveXlsxData();
    }();
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const QString& replaced = Parts[data[0] % Parts.size()];
    const TXlsxPackageReader in(Template(), u"template.xlsx"_s);
    TXlsxPackageWriter out(1);
    bool found = false;
    for (const QString& name : in.names()) {
        if (name == replaced) {
            out.add(name, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
            found = true;
        } else {
            out.copy(name, in);
        }
    }
    if (!found) out.add(replaced, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    kvo::fuzz::ExerciseXlsx(out.finish());
    return 0;
}
