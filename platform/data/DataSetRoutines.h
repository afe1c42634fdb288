#pragma once

// Data-set routines the common unit of the client offers (core/GlobalDataSet.h gives them their
// public names): a data set as a packet, a sort by a text such as "Total Desc; Name Asc", and
// the top-share summary of a column.

#include <QByteArray>
#include <QString>

#include <vector>

class TClientDataSet;

namespace kvo::data {

// Moves to the first record and writes the visible rows in their order as a data packet with
// metadata (no change log). withBlobs false marks blob values "not fetched". Not compressed.
QByteArray dataSetToPacket(TClientDataSet* ds, bool withBlobs);

// One item of a sort text such as "Total Desc; Name Asc".
struct SortTextItem {
    QString fieldName;           // as written, trimmed; empty for an empty item
    bool descending = false;     // the direction is "desc" (any case); any other word ascends
    bool directionGiven = false; // the item has a blank after the field name
};

// The items of a sort text, separated by "," or ";", each a field name and, after a blank, a
// direction; every item in order, empty ones too (a blank text has none).
std::vector<SortTextItem> parseSortText(const QString& text);

// Adds index "TempIndex<n>" on the items' fields that the data set has (case-insensitive, the
// descending ones descending) and makes it current (an index that cannot be made current is
// ignored: the order stays), then moves to the first record.
void sortDataSetBy(TClientDataSet* ds, const std::vector<SortTextItem>& items);

// sortDataSetBy with the items of the sort text that give a direction.
void sortDataSet(TClientDataSet* ds, const QString& sortText);

// The TopCount largest names by the sum of valueField (and any as large as the last of them: equal
// shares are named together), the rest summed as "其它", with
// percentage shares to one decimal, largest first, as an uncompressed data packet of
// ItemName (string 300), ItemValue (currency), Percent (currency).
QByteArray buildTopShare(TClientDataSet* ds, const QString& nameField, const QString& valueField,
                         int topCount);

} // namespace kvo::data
