#include "platform/office/CellTextFit.h"

#include "platform/office/ExcelStyle.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The cell's text margins take about this much of a column's width, in digits: a text up to
// the width less them stays on one line.
constexpr double KMargins = 0.4;

} // namespace

TCellTextFit::TCellTextFit(const TSpreadsheetStyles& Styles) : m_default(Styles.style(0)) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    m_digit = QFontMetricsF(FontOf(m_default)).horizontalAdvance(u'0');
    m_measured = m_digit > 0;
}

QFont TCellTextFit::FontOf(const TSpreadsheetStyle& Style) const {
    QFont font(Style.fontName.value_or(m_default.fontName.value_or(u"宋体"_s)));
    font.setPointSizeF(Style.fontSize.value_or(m_default.fontSize.value_or(11.0)));
    font.setBold(Style.bold.value_or(false));
    font.setItalic(Style.italic.value_or(false));
    return font;
}

int TCellTextFit::Lines(const QString& Text, const TSpreadsheetStyle& Style, double Width) const {
    const double room = std::max(1.0, Width - (m_measured ? KMargins : 1.0));
    int lines = 0;
    if (!m_measured) {
        for (const QString& part : Text.split(u'\n'))
            lines += std::max(1, int(std::ceil(TExcelStyle::TextWidth(part) / room)));
        return lines;
    }
    const QFont font = FontOf(Style);
    for (const QString& part : Text.split(u'\n')) {
        // Broken where the office program breaks: between words, between CJK characters, and
        // inside a word longer than the line.
        QTextLayout layout(part, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        int n = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(room * m_digit);
            ++n;
        }
        layout.endLayout();
        lines += std::max(1, n);
    }
    return lines;
}
