/*
 * Rows are the detail set of an owned balance module, so Query loads them there and bypasses Fetch
 * and LoadRows.
 */
#include "erp/reports/DmOpenBalance.h"

#include "erp/finance/DmBalance.h"
#include "platform/data/ClientDataSet.h"

TDmOpenBalance::TDmOpenBalance(QObject* Owner) : TDmReport(Owner), m_dmBalance(new TDmBalance(this)) {
    SetRows(m_dmBalance->CdsDetail());
}

void TDmOpenBalance::Query(const QString& Filter) {
    m_dmBalance->Open(m_balanceType, Filter);
    Rows()->setLogChanges(false);
    Rows()->First();
}
