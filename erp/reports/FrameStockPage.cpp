#include "erp/reports/FrameStockPage.h"

#include "core/DmGlobal.h"
#include "erp/reports/DmStockReport.h"
#include "toolkit/FieldValueReader.h"
#include "toolkit/FrameCustomChart.h"

#include <QComboBox>

using namespace Qt::StringLiterals;

TFrameStockPage::TFrameStockPage(QWidget* Owner, TReportPageSpec Spec)
    : TFrameReportPage(Owner, std::move(Spec)) {}

void TFrameStockPage::SetDmStock(TDmStockReport* Module) {
    m_dmStockReport = Module;
    m_today = DayNumber(Module->Global().RapidServerTime().date());
    Build(Module);
    AfterBuild();
}

TDmStock* TFrameStockPage::DmStock() const {
    return m_dmStockReport->DmStock();
}

void TFrameStockPage::ToolButtonRefreshClick() {
    if (!m_dmStockReport) return;
    m_dmStockReport->Reload();
    SetDmStock(m_dmStockReport);
}

int64_t TFrameStockPage::AgeOf(const TFieldValueReader& Date) const {
    return Date.IsNull() ? 0 : m_today - Date.Day();
}

void TFrameStockPage::SetChart(const QStringList& Categories, const QStringList& Values, const QString& X,
                               const QString& Y) {
    TFrameCustomChart* chart = Chart();
    chart->setDataset(CdsResult());
    chart->SetChoices(Categories, Values);
    chart->setChartType(u"饼型图"_s);
    chart->setXFieldName(X);
    chart->setYFieldName(Y);
    chart->Calculate();
}
