#include "erp/analyses/FrameChannelStockPage.h"

#include "core/DmGlobal.h"
#include "erp/analyses/DmChannelStockReport.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FrameCustomChart.h"

using namespace Qt::StringLiterals;

TFrameChannelStockPage::TFrameChannelStockPage(QWidget* Owner, TReportPageSpec Spec)
    : TFrameReportPage(Owner, std::move(Spec)) {}

void TFrameChannelStockPage::SetDmChannelStock(TDmChannelStockReport* Module) {
    m_dmChannelStock = Module;
    m_today = Module->Global().RapidServerTime().date();
    Build(Module);
    AfterBuild();
}

void TFrameChannelStockPage::ToolButtonRefreshClick() {
    if (!m_dmChannelStock) return;
    // The last query as sent, shops and the user's conditions included.
    m_dmChannelStock->Reload();
    SetDmChannelStock(m_dmChannelStock);
}

TClientDataSet* TFrameChannelStockPage::Records() const {
    return m_dmChannelStock->Rows();
}

int64_t TFrameChannelStockPage::AgeOf(const TField* Date) const {
    return Date->IsNull() ? 0 : Date->AsDateTime().date().daysTo(m_today);
}

void TFrameChannelStockPage::SetChart(const QStringList& Categories, const QStringList& Values,
                                      const QString& X, const QString& Y) {
    TFrameCustomChart* chart = Chart();
    chart->setDataset(CdsResult());
    chart->SetChoices(Categories, Values);
    chart->setChartType(u"饼型图"_s);
    chart->setXFieldName(X);
    chart->setYFieldName(Y);
    chart->Calculate();
}
