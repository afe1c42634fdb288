/*
 * Splits one filter into two queries on an owned stock module, whose incoming set serves as the
 * report's rows.
 */
#include "erp/reports/DmStockReport.h"

#include "core/KvoCommon.h"
#include "erp/workspace/DmStock.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

TDmStockReport::TDmStockReport(QObject* Owner) : TDmReport(Owner), m_dmStock(new TDmStock(this)) {
    SetRows(m_dmStock->CdsIn());
}

void TDmStockReport::Query(const QString& Filter) {
    const QString filter = Filter.trimmed();
    // "(NodeId = 1)" becomes "(InRemainQuantity > 0) and (NodeId = 1)"; an empty filter adds no
    // "and".
    m_inFilter = filter.isEmpty() ? u"(InRemainQuantity > 0)"_s : u"(InRemainQuantity > 0) and "_s + filter;
    m_onWayFilter = WithoutFilterCondition(filter, u"DepotName"_s);
    m_dmStock->OpenIn(m_inFilter);
    m_dmStock->OpenOnWay(m_onWayFilter);
}
