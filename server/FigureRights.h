#pragma once

// Cost (成本价) and assessment (考核价) figures and every name they travel by. A figure only a
// user with the 查看 right on its module may see is declared once for each table or view that
// carries it, and once for each bill family whose packet carries it: every query method reads
// its source through the source's declaration, so such a column is null for anyone else in every
// method that reads it, in rows, sums, filters and sort orders alike.

#include "server/MethodGuards.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <vector>

namespace kvo::server {

struct QuerySpec;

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

// What the bill lists every user reads answer of a bill he may not open. The lists (stock bills,
// orders, finance bills, services, work orders, member bills) keep their rows for every user of
// their shops, so that the operations brief counts a shop's unfinished bills and the after-sales
// dashboard counts its work orders; but a row's figures and whom they concern (amounts, prices,
// partners, accounts, goods, notes) are answered only to a holder of 查看 on the row's bill type,
// or of a right whose work reads such rows (a report of them, a bill that executes an order
// through the order picker). To anyone else every column but those the briefs count by reads as
// null: in the answer, in sums and in filters.
struct BillListRows {
    // Columns every user of the shops reads besides the bill's type, number, day, state and shop:
    // what a brief counts by (the after-sales dashboard's engineers, warranties and devices).
    QStringList counted;
    // The one bill type of a list without a BillType column (the work orders).
    QString billType;
    // Rights that open the figures of every row (a report that reads the list).
    std::vector<PageRight> pages;
    // Rights that open the figures of the rows of one bill type (the bills that execute an order
    // read its open lines; the order dialogs read the open wholesale orders beside the stock).
    QMap<QString, std::vector<PageRight>> byWork;
};

// Puts the rule on a bill list's query, besides the columns its other rules hide.
void ReadBillListRows(QuerySpec& spec, BillListRows rows);

} // namespace kvo::server
