#pragma once

// Data-set routines the common unit of the client offers (core/GlobalDataSet.h gives them their
// public names): a data set as a packet, a sort by a text such as "Total Desc; Name Asc", and
// the top-share summary of a column.

#include <QByteArray>
#include <QString>

class TClientDataSet;

namespace kvo::data {

// Moves to the first record and writes the visible rows in their order as a data packet with
// metadata (no change log). withBlobs false marks blob values "not fetched". Not compressed.
QByteArray dataSetToPacket(TClientDataSet* ds, bool withBlobs);

// Adds index "TempIndex<n>" made from the sort text and makes it current (an index that cannot
// be made current is ignored: the order stays), then moves to the first record.
void sortDataSet(TClientDataSet* ds, const QString& sortText);

// The TopCount largest names by the sum of valueField, the rest summed as "其它", with
// percentage shares to one decimal, largest first, as an uncompressed data packet of
// ItemName (string 300), ItemValue (currency), Percent (currency).
QByteArray buildTopShare(TClientDataSet* ds, const QString& nameField, const QString& valueField,
                         int topCount);

} // namespace kvo::data
