#pragma once

#include <QHash>
#include <QString>

#include <pugixml.hpp>

#include <string>
#include <vector>

// The shared string table of a workbook. Items read from a file stay as they were (rich text
// included), so cells that still show them keep their index; texts written since are appended.
class TXlsxSharedStrings {
public:
    void load(const std::string& xml); // throws EOfficeError for a damaged table
    int count() const { return int(m_strings.size()); }
    const QString* at(int index) const {
        return index >= 0 && index < int(m_strings.size()) ? &m_strings[size_t(index)] : nullptr;
    }
    // Forgets the texts added for the previous save; the file's own items stay.
    void beginSave();
    int add(const QString& text);
    std::string save() const;
    bool isEmpty() const { return m_strings.empty() && !m_doc.document_element(); }

private:
    pugi::xml_document m_doc;
    std::vector<QString> m_strings;
    int m_originalCount = 0;
    QHash<QString, int> m_index;
    int m_originalPlainIndexed = 0; // how many entries of m_index are original items
};
