#pragma once

// The data-set routines of Global: a data set as a packet, sorting by a sort text, and the
// top-share summary.

#include <QString>
#include <QVariant>

class TClientDataSet;
using TDataSet = TClientDataSet;

// Moves to the first record and returns the whole data set (its visible rows, in their order)
// as an uncompressed data packet with metadata; with Flag false blob fields are marked as
// fetched on demand.
QVariant DataSetToPacket(TClientDataSet* ClientDataSet, bool Flag);

// Adds index "TempIndex<n>" from SortText ("Total Desc; Name Asc": items separated by "," or
// ";", each a field name, a blank and a direction; "desc" descends, any other word ascends;
// items without a blank or naming no field are skipped), makes it current when it can be, and
// moves to the first record.
void SortDataSet(TClientDataSet* ClientDataSet, const QString& SortText);

// The TopCount largest items by ValueField summed per NameField, the rest as "其它", with
// Percent shares to one decimal, largest first: an uncompressed packet of ItemName (string
// 300), ItemValue (currency), Percent (currency). Walks DataSet from its first record.
QVariant BuildTopShare(TDataSet* DataSet, const QString& NameField, const QString& ValueField, int TopCount);
