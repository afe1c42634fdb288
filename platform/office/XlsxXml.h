#pragma once

#include <QString>
#include <QStringView>

#include <pugixml.hpp>

#include <initializer_list>
#include <string>
#include <string_view>

// Helpers shared by the .xlsx reader and writer: a fast append-only XML text buffer for the
// bulky parts (cells, shared strings) and namespace-prefix-tolerant DOM helpers for the small
// parts kept as documents.
namespace xlsx {

inline constexpr const char* KNsMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* KNsRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr const char* KNsPackageRel = "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr const char* KNsContentTypes = "http://schemas.openxmlformats.org/package/2006/content-types";
inline constexpr const char* KRelOfficeDocument =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr const char* KXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

class TXmlBuffer {
public:
    std::string data;

    void raw(std::string_view s) { data.append(s); }
    void ch(char c) { data.push_back(c); }
    // Escaped character data; characters XML cannot carry become Excel's _xHHHH_ escapes.
    void text(QStringView s);
    void integer(long long v);
    // Shortest text that reads back as the same double.
    void number(double v);
};

// The element name without its namespace prefix.
inline const char* localName(const char* name) {
    const char* colon = nullptr;
    for (const char* p = name; *p; ++p)
        if (*p == ':') colon = p;
    return colon ? colon + 1 : name;
}
inline bool isNamed(const pugi::xml_node& n, const char* local) {
    return n.type() == pugi::node_element && std::string_view(localName(n.name())) == local;
}
pugi::xml_node child(const pugi::xml_node& parent, const char* local);
// The prefix of the element's name including the colon ("x:"), or empty.
std::string prefixOf(const pugi::xml_node& n);
// An attribute by local name, whatever its prefix (r:id, ns2:id).
pugi::xml_attribute prefixedAttribute(const pugi::xml_node& n, const char* local);

// The child named `local`; when missing, created before the first sibling that comes after it in
// `order` (the element order the schema prescribes), with the parent's prefix.
pugi::xml_node ensureChild(pugi::xml_node parent, const char* local,
                           std::initializer_list<const char*> order);

// Text of a <t> element or of every run of a rich text (<r><t>), phonetic runs left out, with
// Excel's _xHHHH_ escapes resolved.
QString richText(const pugi::xml_node& si);
QString unescapeText(const char* utf8);

// The whole document as UTF-8 text with the standard declaration.
std::string serialize(const pugi::xml_document& doc);

// Parses a part; false when it is not well-formed XML.
bool parse(pugi::xml_document& doc, const std::string& data);

// Whether a content type ends in `suffix` (strict files use other namespaces with the same final
// segment).
bool typeIs(const char* type, const char* suffix);
// The relationships part of a part ("xl/workbook.xml" -> "xl/_rels/workbook.xml.rels").
QString relsPartOf(const QString& part);

// Resolves a relationship target against the folder of the part holding the relationship.
QString resolvePartName(const QString& sourcePart, const QString& target);

} // namespace xlsx
