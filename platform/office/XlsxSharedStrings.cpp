/*
 * Keeps a workbook's string table as a parsed document, a list of texts by index and a hash from
 * text to index. Loading fills all three. A save runs beginSave to drop the texts of the previous
 * one, then add for the texts to store, then save, which splices the new items into the loaded XML
 * or writes a fresh table when none was loaded.
 */
#include "platform/office/XlsxSharedStrings.h"

#include "platform/office/OfficeError.h"
#include "platform/office/XlsxXml.h"

using namespace Qt::StringLiterals;

namespace {

// Whitespace at either end or a line feed anywhere calls for xml:space: " a" needs it, "a b" does
// not.
bool needsPreserve(const QString& s) {
    if (s.isEmpty()) return false;
    auto ws = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    return ws(s.front()) || ws(s.back()) || s.contains(u'\n');
}

void writeItem(xlsx::TXmlBuffer& b, const std::string& p, const QString& s) {
    b.raw("<");
    b.raw(p);
    b.raw("si><");
    b.raw(p);
    b.raw(needsPreserve(s) ? "t xml:space=\"preserve\">" : "t>");
    b.text(s);
    b.raw("</");
    b.raw(p);
    b.raw("t></");
    b.raw(p);
    b.raw("si>");
}

} // namespace

void TXlsxSharedStrings::load(const std::string& xml) {
    m_strings.clear();
    m_index.clear();
    if (!xlsx::parse(m_doc, xml) || !xlsx::isNamed(m_doc.document_element(), "sst"))
        throw EOfficeError(u"共享字符串表格式错误"_s);
    for (pugi::xml_node si = m_doc.document_element().first_child(); si; si = si.next_sibling()) {
        if (!xlsx::isNamed(si, "si")) continue;
        m_strings.push_back(xlsx::richText(si));
        // Only plain items may be shared with new cells: a rich item carries its own fonts.
        const pugi::xml_node first = si.first_child();
        if (first && xlsx::isNamed(first, "t") && !first.next_sibling())
            m_index.insert(m_strings.back(), int(m_strings.size() - 1));
    }
    m_originalCount = int(m_strings.size());
    m_originalPlainIndexed = int(m_index.size());
}

void TXlsxSharedStrings::beginSave() {
    if (int(m_strings.size()) == m_originalCount) return;
    m_strings.resize(size_t(m_originalCount));
    // A larger index than after loading still holds added texts; their positions lie past the
    // shortened list, so they must go too.
    if (int(m_index.size()) != m_originalPlainIndexed) {
        for (auto it = m_index.begin(); it != m_index.end();)
            it = it.value() >= m_originalCount ? m_index.erase(it) : std::next(it);
    }
}

// A known text returns its existing index. A new one may make the list reallocate, so a pointer
// from at() must not be kept across this call.
int TXlsxSharedStrings::add(const QString& text) {
    auto it = m_index.constFind(text);
    if (it != m_index.constEnd()) return it.value();
    m_strings.push_back(text);
    const int i = int(m_strings.size() - 1);
    m_index.insert(text, i);
    return i;
}

std::string TXlsxSharedStrings::save() const {
    xlsx::TXmlBuffer b;
    if (!m_doc.document_element()) {
        b.raw(xlsx::KXmlDeclaration);
        b.raw("<sst xmlns=\"");
        b.raw(xlsx::KNsMain);
        b.raw("\" uniqueCount=\"");
        b.integer(count());
        b.raw("\">");
        for (const QString& s : m_strings)
            writeItem(b, std::string(), s);
        b.raw("</sst>");
        return std::move(b.data);
    }
    pugi::xml_node root = m_doc.document_element();
    // count would be the number of uses by cells, which is not known here.
    root.remove_attribute("count");
    pugi::xml_attribute u = root.attribute("uniqueCount");
    if (!u) u = root.append_attribute("uniqueCount");
    u.set_value(count());
    const std::string p = xlsx::prefixOf(root);
    // Only items added since loading are written. They go into the serialized text and not into
    // the tree, so a second save does not double them.
    for (size_t i = size_t(m_originalCount); i < m_strings.size(); ++i)
        writeItem(b, p, m_strings[i]);
    std::string out = xlsx::serialize(m_doc);
    const std::string close = "</" + p + "sst>";
    const size_t at = out.rfind(close);
    if (at != std::string::npos) {
        out.insert(at, b.data);
    } else {
        // An empty table was written as <sst .../>.
        const size_t end = out.rfind("/>");
        if (end != std::string::npos) out.replace(end, 2, ">" + b.data + close);
    }
    return out;
}
