#pragma once

#include <QColor>
#include <QHash>
#include <QString>

#include <pugixml.hpp>

#include <optional>
#include <string>
#include <vector>

#include "platform/office/SpreadsheetNumberFormat.h"

enum class THorizontalAlignment {
    General,
    Left,
    Center,
    Right,
    Fill,
    Justify,
    CenterContinuous,
    Distributed
};
enum class TVerticalAlignment { Bottom, Top, Center, Justify, Distributed };
enum class TBorderLine { None, Thin, Medium, Thick, Dashed, Dotted, Double, Hair };

// A cell format described by what it changes: only the fields that are set take effect when a
// format is derived from another one; reading a format back sets every field it knows.
struct TSpreadsheetStyle {
    std::optional<QString> fontName;
    std::optional<double> fontSize;
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<bool> underline;
    std::optional<QColor> fontColor;
    // An invalid QColor removes the fill.
    std::optional<QColor> fillColor;
    // The same line on all four edges.
    std::optional<TBorderLine> border;
    // The bottom edge alone (the other edges as they are), e.g. a line to write on.
    std::optional<TBorderLine> bottomBorder;
    // "General", "0.00", "#,##0.00", "yyyy-mm-dd", "@" ...
    std::optional<QString> numberFormat;
    std::optional<THorizontalAlignment> horizontalAlignment;
    std::optional<TVerticalAlignment> verticalAlignment;
    std::optional<bool> wrapText;
};

// The cell formats of a workbook (its styles part). Formats are numbered as cells refer to them;
// 0 is the default. Adding a format that exists already returns the existing number. Everything
// in the part that this class does not model (themes' colours, named styles, differential
// formats) is kept as it was.
class TSpreadsheetStyles {
public:
    TSpreadsheetStyles();

    // A new format: the default format changed by `style`.
    int add(const TSpreadsheetStyle& style) { return derive(0, style); }
    // Format `base` changed by the fields set in `change` (font, fill, borders, number format and
    // alignment of `base` otherwise kept, also what this class does not model).
    int derive(int base, const TSpreadsheetStyle& change);
    // What format `index` looks like, as far as this class models it.
    TSpreadsheetStyle style(int index) const;
    int count() const { return int(m_xfs.size()); }

    // Number format code of format `index` ("General" when it has none).
    QString numberFormat(int index) const;
    TNumberFormatKind numberFormatKind(int index) const;

    // The styles part itself, for the workbook that owns it.
    void load(const std::string& xml); // throws when it is not a styles part
    std::string save() const;
    bool isModified() const { return m_modified; }

private:
    void index();
    int numFmtIdFor(const QString& code);
    int addUnique(pugi::xml_node list, std::vector<pugi::xml_node>& nodes, QHash<QByteArray, int>& seen,
                  pugi::xml_node candidate);
    pugi::xml_node xf(int index) const;

    pugi::xml_document m_doc;
    pugi::xml_document m_scratch;
    pugi::xml_node m_fontsNode, m_fillsNode, m_bordersNode, m_xfsNode;
    std::vector<pugi::xml_node> m_fonts, m_fills, m_borders, m_xfs;
    QHash<QByteArray, int> m_fontSeen, m_fillSeen, m_borderSeen, m_xfSeen;
    QHash<int, QString> m_numFmts;
    QHash<QString, int> m_deriveCache;
    mutable std::vector<int> m_kindCache; // TNumberFormatKind + 1, 0 = not yet known
    bool m_modified = false;
};
