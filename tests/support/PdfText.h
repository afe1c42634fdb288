#pragma once

// Reading a printed page back: on how many lines a PDF shows a text, found whatever line breaks
// the printing program put inside it.

#include <QList>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QString>

#include <cmath>

namespace kvo::test {

// The lines of each showing of Text on the page, in the order the page holds them.
inline QList<int> PrintedLines(QPdfDocument& Pdf, const QString& Text, int Page = 0) {
    const QString all = Pdf.getAllText(Page).text();
    // The page's characters without line breaks, each with its index on the page.
    QString flat;
    QList<int> at;
    for (int i = 0; i < all.size(); ++i)
        if (all[i] != u'\n' && all[i] != u'\r') {
            flat.append(all[i]);
            at.append(i);
        }
    QList<int> out;
    for (qsizetype k = flat.indexOf(Text); k >= 0; k = flat.indexOf(Text, k + Text.size())) {
        // The middles of the lines, a character's middle within half a line of one of them.
        QList<double> lines;
        double height = 0;
        for (qsizetype j = k; j < k + Text.size(); ++j) {
            if (flat[j].isSpace()) continue;
            const QRectF r = Pdf.getSelectionAtIndex(Page, at[j], 1).boundingRectangle();
            height = std::max(height, r.height());
            bool known = false;
            for (const double middle : std::as_const(lines))
                known = known || std::abs(middle - r.center().y()) < height / 2;
            if (!known) lines.append(r.center().y());
        }
        out.append(int(lines.size()));
    }
    return out;
}

} // namespace kvo::test
