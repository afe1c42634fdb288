/*
 * Links stock pages to the channel stock module. SetDmChannelStock must come first, as Records()
 * uses the module without a null check.
 */
#include "erp/analyses/FrameChannelStockPage.h"

#include "erp/analyses/DmChannelStockReport.h"

TFrameChannelStockPage::TFrameChannelStockPage(QWidget* Owner, TReportPageSpec Spec)
    : TFrameStockPage(Owner, std::move(Spec)) {}

void TFrameChannelStockPage::SetDmChannelStock(TDmChannelStockReport* Module) {
    m_dmChannelStock = Module;
    BuildFrom(Module);
}

TClientDataSet* TFrameChannelStockPage::Records() const {
    return m_dmChannelStock->Rows();
}
