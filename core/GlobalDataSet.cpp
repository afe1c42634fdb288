/*
 * Thin forwarders to kvo::data: arguments pass through unchanged, and the two routines that return
 * a packet wrap it in a QVariant, so a change of behaviour belongs there.
 */
#include "core/GlobalDataSet.h"

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSetRoutines.h"

QVariant DataSetToPacket(TClientDataSet* ClientDataSet, bool Flag) {
    return QVariant(kvo::data::dataSetToPacket(ClientDataSet, Flag));
}

void SortDataSet(TClientDataSet* ClientDataSet, const QString& SortText) {
    kvo::data::sortDataSet(ClientDataSet, SortText);
}

QVariant BuildTopShare(TDataSet* DataSet, const QString& NameField, const QString& ValueField, int TopCount) {
    return QVariant(kvo::data::buildTopShare(DataSet, NameField, ValueField, TopCount));
}
