/*
 * Runs the channel stock query through a TDmChannelStock it owns, whose CdsChannelIn serves
 * directly as the report's rows, so each query refills them in place without copying.
 */
#include "erp/analyses/DmChannelStockReport.h"

#include "erp/workspace/DmChannelStock.h"

using namespace Qt::StringLiterals;

TDmChannelStockReport::TDmChannelStockReport(QObject* Owner)
    : TDmReport(Owner), m_dmChannelStock(new TDmChannelStock(this)) {
    SetRows(m_dmChannelStock->CdsChannelIn());
}

void TDmChannelStockReport::Query(const QString& Filter) {
    const QString filter = Filter.trimmed();
    m_inFilter = filter.isEmpty() ? u"(InRemainQuantity > 0)"_s : u"(InRemainQuantity > 0) and "_s + filter;
    m_dmChannelStock->OpenChannelIn(m_inFilter);
}
