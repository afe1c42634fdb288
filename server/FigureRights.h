#pragma once

// Cost (成本价) and assessment (考核价) figures and every name they travel by. A figure only a
// user with the 查看 right on its module may see is declared once for each table or view that
// carries it, and once for each bill family whose packet carries it: every query method reads
// its source through the source's declaration, so such a column is null for anyone else in every
// method that reads it, in rows, sums, filters and sort orders alike.

#include <QString>
#include <QStringList>

#include <vector>

namespace kvo::server {

struct FigureRight {
    QString module;      // the right's module: "成本价", "考核价", …
    QStringList columns; // the columns that carry the figure
    // A fixed SQL condition naming the rows that carry it (no outside text); empty: every row.
    // On other rows the columns read as they are (a sale's price is no cost).
    QString rows;
};
using FigureRights = std::vector<FigureRight>;

// The figures a table or view carries (none for a source that carries none).
const FigureRights& FigureRightsOf(const QString& source);

// The figures some bill types of a family carry in its packet (head and lines by column name).
struct BillFigure {
    QString module;
    QStringList billTypes;
    QStringList columns;
};
using BillFigures = std::vector<BillFigure>;

// The figures of a bill family's packet, by the family's name (its methods' stem).
const BillFigures& BillFiguresOf(const QString& family);

} // namespace kvo::server
