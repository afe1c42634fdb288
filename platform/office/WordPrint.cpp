/*
 * Fills a document opened from a template in two passes, each of which searches the paragraphs'
 * text and puts values in place of tags. Generate opens the template, runs FillDetailTable for
 * each registered detail and then FillMasterTags over what is left, both on the same m_doc. The
 * result stays in memory for SaveAs or ExportPdf until Close or the next Generate. The helpers at
 * the top walk the rows and cells of the XML tree, since a detail's values run down one table
 * column.
 */
#include "platform/office/WordPrint.h"

#include "platform/office/ExcelPrint.h"
#include "platform/office/OfficeError.h"
#include "platform/office/WordDocument.h"
#include "platform/office/XlsxXml.h"

#include <QHash>
#include <QSet>

using namespace Qt::StringLiterals;

using xlsx::child;
using xlsx::isNamed;

namespace {

pugi::xml_node ancestor(pugi::xml_node n, const char* local) {
    for (n = n.parent(); n; n = n.parent())
        if (isNamed(n, local)) return n;
    return {};
}

pugi::xml_node nextRow(pugi::xml_node tr) {
    for (tr = tr.next_sibling(); tr; tr = tr.next_sibling())
        if (isNamed(tr, "tr")) return tr;
    return {};
}

// Index counts the row's own tc elements from 0, as cellIndex does, so a merged cell counts as
// one. A row with fewer cells gives a null node.
pugi::xml_node cellAt(pugi::xml_node tr, int index) {
    int i = 0;
    for (pugi::xml_node tc = child(tr, "tc"); tc; tc = tc.next_sibling())
        if (isNamed(tc, "tc") && i++ == index) return tc;
    return {};
}

int cellIndex(pugi::xml_node tc) {
    int i = 0;
    for (pugi::xml_node n = tc.parent().first_child(); n && n != tc; n = n.next_sibling())
        if (isNamed(n, "tc")) ++i;
    return i;
}

// An empty copy of a table row: every cell keeps its properties and one empty paragraph.
void clearRow(pugi::xml_node tr) {
    for (pugi::xml_node tc = child(tr, "tc"); tc; tc = tc.next_sibling()) {
        if (!isNamed(tc, "tc")) continue;
        // The first paragraph stays because a table cell must hold at least one; nested tables and
        // further paragraphs go. Without any paragraph, first remains a null node and the loop
        // over its children does nothing.
        pugi::xml_node first;
        for (pugi::xml_node n = tc.first_child(); n;) {
            pugi::xml_node next = n.next_sibling();
            if (!isNamed(n, "tcPr")) {
                if (!first && isNamed(n, "p"))
                    first = n;
                else
                    tc.remove_child(n);
            }
            n = next;
        }
        for (pugi::xml_node n = first.first_child(); n;) {
            pugi::xml_node next = n.next_sibling();
            if (!isNamed(n, "pPr")) first.remove_child(n);
            n = next;
        }
    }
}

// One tag found in a paragraph; start and length count characters of the paragraph's text,
// brackets included. A start of -1 means nothing was found and ends the loop in FillDetailTable.
struct Tag {
    pugi::xml_node paragraph;
    int start = -1;
    int length = 0;
    QString text;
};

} // namespace

TWordPrint::TWordPrint() = default;
TWordPrint::~TWordPrint() = default;

void TWordPrint::AddDetailDataset(const QString& CNName, TClientDataSet* Dataset) {
    m_listDetailDataset.append({CNName, Dataset});
}

TWordDocument& TWordPrint::doc() {
    if (!m_doc) throw EOfficeError(u"还没有生成打印的文档"_s);
    return *m_doc;
}

void TWordPrint::Close() {
    m_doc.reset();
}

QString TWordPrint::PlainText(const TField* Field) {
    if (!Field || Field->IsNull()) return QString();
    switch (Field->DataType()) {
    case ftDate:
        return Field->AsDate().toString(u"yyyy-MM-dd"_s);
    case ftTime:
        return Field->AsDateTime().time().toString(u"hh:mm:ss"_s);
    case ftDateTime:
    case ftTimeStamp: {
        const QDateTime dt = Field->AsDateTime();
        // A value at exactly midnight is written as a date alone.
        return dt.time().msecsSinceStartOfDay() == 0 ? dt.date().toString(u"yyyy-MM-dd"_s)
                                                     : dt.toString(u"yyyy-MM-dd hh:mm:ss"_s);
    }
    case ftBlob:
    case ftGraphic:
    case ftBytes:
    case ftVarBytes:
    case ftDataSet:
        return QString();
    default:
        // As the document will hold it, so a value's length is its length in the paragraph.
        return TWordDocument::documentText(Field->AsString());
    }
}

void TWordPrint::Generate() {
    // The old document goes first, so a failed open leaves none behind for SaveAs to write.
    Close();
    if (m_styleFileName.isEmpty()) throw EOfficeError(u"请先选择一个样式文件"_s);
    m_doc = TWordDocument::open(m_styleFileName, KTimeoutMs);
    // A macro template is filled as text only: its code is never run and not carried along.
    if (m_doc->hasMacros()) m_doc->removeMacros();
    // Details must come first: FillMasterTags deletes a tag whose label it cannot find, and would
    // take out the detail tags.
    for (const auto& [name, dataset] : std::as_const(m_listDetailDataset))
        FillDetailTable(name, dataset);
    FillMasterTags();
}

void TWordPrint::FillMasterTags() {
    TWordDocument& d = doc();
    for (pugi::xml_node p : d.paragraphs()) {
        int from = 0;
        for (;;) {
            const QString text = TWordDocument::paragraphText(p);
            const qsizetype lt = text.indexOf(u'<', from);
            if (lt < 0) break;
            const qsizetype gt = text.indexOf(u'>', lt + 1);
            if (gt < 0) break;
            const int length = int(gt - lt + 1);
            QString label = text.mid(lt, length);
            label.remove(u'<');
            label.remove(u'>');
            label = label.trimmed();
            if (const TField* field = TExcelPrint::FindFieldByLabel(m_masterDataset, label)) {
                // Written as plain text whatever the type; the search goes on behind it.
                const QString value = PlainText(field);
                TWordDocument::replaceText(p, int(lt), length, value);
                // If a three-character tag at position 1 gets the value 12, from becomes 3, just
                // behind the value. A value that itself contains a tag is thus not expanded.
                from = int(lt + value.size());
                continue;
            }
            QByteArray jpeg;
            if (m_onGetImageEvent) m_onGetImageEvent(label, jpeg);
            TWordDocument::replaceText(p, int(lt), length, QString());
            if (!jpeg.isEmpty()) TWordDocument::insertRun(p, int(lt), d.makePictureRun(p, jpeg));
            // The tag's characters are gone, so the text that followed it now begins at lt.
            from = int(lt);
        }
    }
}

// Works tag by tag: findTag scans the document from the start each time, and each turn deletes the
// tag, fills its cell or moves searchFrom on, so the next scan does not stop at the same tag.
void TWordPrint::FillDetailTable(const QString& Name, TClientDataSet* Dataset) {
    TWordDocument& d = doc();
    const QString prefix = u'<' + Name + u'.';
    QSet<const void*> written; // cells filled with values: never searched again
    // Outside a table a value goes into the tag's paragraph: the search there goes on behind it,
    // so a value holding the tag's own text is not taken for the tag again.
    QHash<const void*, int> searchFrom;
    auto findTag = [&]() {
        for (pugi::xml_node p : d.paragraphs()) {
            const pugi::xml_node tc = ancestor(p, "tc");
            if (tc && written.contains(tc.internal_object())) continue;
            const QString text = TWordDocument::paragraphText(p);
            const qsizetype at =
                text.indexOf(prefix, searchFrom.value(p.internal_object(), 0), Qt::CaseInsensitive);
            if (at < 0) continue;
            const qsizetype gt = text.indexOf(u'>', at + prefix.size());
            if (gt < 0) continue;
            return Tag{p, int(at), int(gt - at + 1), text.mid(at, gt - at + 1)};
        }
        return Tag{};
    };
    Tag tag = findTag();
    if (tag.start < 0) return;
    // A missing or closed dataset counts as having no records, so the detail's tags are deleted
    // below.
    const int count = Dataset && Dataset->Active() ? Dataset->RecordCount() : 0;
    // Rows are added once, for the first tag found, and other tags in that row share them. With 3
    // records two copies follow the row; they are cleared so that their copied tags are not found
    // as new ones.
    if (const pugi::xml_node tr = ancestor(tag.paragraph, "tr"); tr && count >= 2) {
        pugi::xml_node after = tr;
        for (int k = 1; k < count; ++k) {
            after = tr.parent().insert_copy_after(tr, after);
            clearRow(after);
        }
    }
    for (; tag.start >= 0; tag = findTag()) {
        QString label = tag.text;
        label.remove(prefix, Qt::CaseInsensitive);
        label.remove(u'>');
        const TField* field = TExcelPrint::FindFieldByLabel(Dataset, label);
        if (!field || count == 0) {
            TWordDocument::replaceText(tag.paragraph, tag.start, tag.length, QString());
            continue;
        }
        const pugi::xml_node run = TWordDocument::runAt(tag.paragraph, tag.start);
        const pugi::xml_node format = child(run, "rPr");
        const pugi::xml_node tc = ancestor(tag.paragraph, "tc");
        // Controls stay disabled while the cursor moves, and both ways out below enable them
        // again. The cursor is not put back on the record it came from.
        Dataset->DisableControls();
        try {
            Dataset->First();
            if (!tc) {
                // Outside a table there is no column to fill: the first record's value stands in.
                const QString value = PlainText(field);
                TWordDocument::replaceText(tag.paragraph, tag.start, tag.length, value);
                searchFrom.insert(tag.paragraph.internal_object(), tag.start + int(value.size()));
            } else {
                const int column = cellIndex(tc);
                pugi::xml_node row = tc.parent();
                // Stops at the end of the records or of the table, whichever comes first, or at a
                // row too short to have this column.
                for (; !Dataset->Eof() && row; Dataset->Next(), row = nextRow(row)) {
                    const pugi::xml_node cell = row == tc.parent() ? tc : cellAt(row, column);
                    if (!cell) break;
                    d.setCellText(cell, PlainText(field), format);
                    written.insert(cell.internal_object());
                }
            }
        } catch (...) {
            Dataset->EnableControls();
            throw;
        }
        Dataset->EnableControls();
    }
}

void TWordPrint::SaveAs(const QString& DestFileName) {
    doc().save(DestFileName, KTimeoutMs);
}

// The same call as SaveAs: the extension picks the format, so PdfFileName must end in .pdf to give
// one.
void TWordPrint::ExportPdf(const QString& PdfFileName) {
    doc().save(PdfFileName, KTimeoutMs);
}
