/*
 * Runs a stock query into a given set and remembers it, so that Reload can repeat it with the same
 * filter; saving is refused.
 */
#include "erp/workspace/DmStockQueries.h"

#include "core/DmGlobal.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

TDmStockQueries::TDmStockQueries(QObject* Owner) : TDataModule(Owner) {}

void TDmStockQueries::Run(TClientDataSet* DataSet, const TQuery& Query, const QString& Filter) {
    LoadPacket(DataSet, Query(Global().LoginId(), Filter));
    // Reached only after a successful load. The closure copies Query and Filter before it replaces
    // the old one, because Reload passes references into that old closure.
    m_last = [this, DataSet, Query, Filter] { Run(DataSet, Query, Filter); };
}

void TDmStockQueries::Reload() {
    if (m_last) m_last();
}

QString TDmStockQueries::SendDelta(const QVariant&) {
    throw EKvoError(u"库存数据不能修改"_s);
}
