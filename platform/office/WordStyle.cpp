/*
 * Turns the pages of a form into table rows and the rows into a template document. TableRows
 * supplies rows of six cells, WritePage fills them control by control, and MergeCells widens cells
 * where a control spans columns. Build renders the rows as XML text, parses it and copies the
 * nodes into the document's body; CreateModule does this on a new document and saves it.
 */
#include "platform/office/WordStyle.h"

#include "platform/data/ClientDataSet.h"
#include "platform/office/WordDocument.h"
#include "platform/office/XlsxXml.h"

using namespace Qt::StringLiterals;

namespace {

QString escaped(const QString& s) {
    // Escaping makes the angle brackets of a tag reach the XML as text and not as an element.
    return TWordDocument::documentText(s).toHtmlEscaped();
}

} // namespace

void TWordStyle::MergeCells(Row& R, int From, int To) {
    // Cells are counted from 1 as the row shows them, after earlier merges.
    if (From < 1 || From > R.size() || To <= From) return;
    To = std::min<int>(To, int(R.size()));
    // Goes from the right, so removing a cell does not shift those still to be merged. Merging 2
    // to 4 in a row of six single cells leaves spans of 1, 3, 1 and 1, still six in all.
    for (int k = To; k > From; --k) {
        R[From - 1].span += R[k - 1].span;
        R.removeAt(k - 1);
    }
}

QList<TWordStyle::Row> TWordStyle::TableRows() const {
    // The table starts with one row; each page appends one and is written into the row before the
    // last, the last being a spare that the next append turns into a current row.
    auto emptyRow = [] { return Row(6, Cell{}); };
    QList<Row> rows{emptyRow()};
    for (const TStylePage& page : m_pages) {
        rows.append(emptyRow());
        WritePage(rows, page.Controls);
    }
    // Drops the spare row; with no pages this leaves an empty list.
    rows.removeLast();
    return rows;
}

void TWordStyle::WritePage(QList<Row>& Rows, const QList<TStyleControl>& Controls) const {
    auto append = [&] { Rows.append(Row(6, Cell{})); };
    int prevCol = -1;
    int merged = 0;
    for (qsizetype i = 0; i < Controls.size(); ++i) {
        const TStyleControl& ctl = Controls[i];
        if (ctl.kind == TStyleControl::Kind::Related) {
            if (i > 0) append();
            append();
            append();
            // These references are taken only after the appends, which may move the rows in
            // memory. The row before the title is still blank and is merged below into one cell as
            // a separator.
            Row& title = Rows[Rows.size() - 3];
            Row& marker = Rows[Rows.size() - 2];
            int col = 0;
            for (TField* f : ColumnFields(ctl)) {
                ++col;
                title[col - 1] = Cell{f->DisplayLabel(), true};
                marker[col - 1] = Cell{u"<%1.%2>"_s.arg(ctl.Caption, f->DisplayLabel())};
            }
            MergeCells(Rows[Rows.size() - 4], 1, 6);
            // Makes the next input start a new row, whatever its column.
            prevCol = 2;
        } else if (ctl.kind == TStyleControl::Kind::Input) {
            const int c = std::clamp(ctl.Col, 0, 2), w = std::clamp(ctl.ColWidth, 1, 3 - c);
            if (prevCol >= c) {
                append();
                merged = 0;
            }
            Row& current = Rows[Rows.size() - 2];
            // Positions count from 1, and merged is the number of cells this row has already lost.
            // An input at column 0 with width 2 takes cells 1 and 2 and merges 2 to 4; merged is
            // then 2, and an input at column 2 lands in cells 3 and 4.
            const int caption = 2 * c + 1 - merged, value = 2 * c + 2 - merged;
            if (caption >= 1 && caption <= current.size()) current[caption - 1] = Cell{ctl.Caption, true};
            if (value >= 1 && value <= current.size()) current[value - 1] = Cell{u'<' + ctl.Caption + u'>'};
            prevCol = c;
            if (w >= 2) {
                MergeCells(current, value, 2 * c + 2 * w - merged);
                merged += 2 * (w - 1);
            }
        }
    }
}

void TWordStyle::Build(TWordDocument& Document) {
    const QList<Row> rows = TableRows();
    QString xml = u"<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr><w:b/><w:sz w:val=\"28\"/>"
                  "</w:rPr><w:t xml:space=\"preserve\">%1</w:t></w:r></w:p>"_s.arg(escaped(m_moduleName));
    for (int k = 0; k < 2; ++k)
        xml += u"<w:p><w:pPr><w:jc w:val=\"left\"/><w:rPr><w:sz w:val=\"20\"/></w:rPr></w:pPr></w:p>"_s;
    xml += u"<w:tbl><w:tblPr><w:tblW w:w=\"5000\" w:type=\"pct\"/><w:tblBorders>"_s;
    for (const char* edge : {"top", "left", "bottom", "right", "insideH", "insideV"})
        xml += u"<w:%1 w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/>"_s.arg(
            QLatin1String(edge));
    xml += u"</w:tblBorders></w:tblPr><w:tblGrid>"_s;
    for (int k = 0; k < 6; ++k)
        xml += u"<w:gridCol w:w=\"1606\"/>"_s;
    xml += u"</w:tblGrid>"_s;
    for (const Row& row : rows) {
        xml += u"<w:tr>"_s;
        for (const Cell& cell : row) {
            xml += u"<w:tc><w:tcPr><w:tcW w:w=\"%1\" w:type=\"dxa\"/>"_s.arg(1606 * cell.span);
            if (cell.span > 1) xml += u"<w:gridSpan w:val=\"%1\"/>"_s.arg(cell.span);
            if (cell.title) xml += u"<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"E1E1E1\"/>"_s;
            xml += u"<w:vAlign w:val=\"center\"/></w:tcPr><w:p><w:r><w:rPr><w:sz w:val=\"20\"/></w:rPr>"
                   "<w:t xml:space=\"preserve\">%1</w:t></w:r></w:p></w:tc>"_s.arg(escaped(cell.text));
        }
        xml += u"</w:tr>"_s;
    }
    xml += u"</w:tbl>"_s;
    // Our own markup, written with the standard prefix and placed before the section properties.
    pugi::xml_document frag;
    const QByteArray utf8 = xml.toUtf8();
    // parse_fragment allows several top-level nodes without a common root. pugixml does not
    // resolve prefixes, so w: needs no declaration here, but it must be the prefix the document
    // uses.
    frag.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default | pugi::parse_fragment);
    pugi::xml_node body = Document.body();
    // The section properties have to stay the body's last element. The nodes are copied, not
    // moved, so n can still walk through frag.
    pugi::xml_node sect = xlsx::child(body, "sectPr");
    for (pugi::xml_node n = frag.first_child(); n; n = n.next_sibling())
        sect ? body.insert_copy_before(n, sect) : body.append_copy(n);
}

void TWordStyle::CreateModule() {
    TWordDocument doc;
    Build(doc);
    doc.save(m_fileName);
}
