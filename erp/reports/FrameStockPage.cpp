#include "erp/reports/FrameStockPage.h"

#include "core/DmGlobal.h"
#include "erp/reports/DmStockReport.h"
#include "platform/base/Currency.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "toolkit/FieldValueReader.h"
#include "toolkit/FrameCustomChart.h"
#include "toolkit/SumDBGrid.h"

#include <QComboBox>

#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

TFrameStockPage::TFrameStockPage(QWidget* Owner, TReportPageSpec Spec)
    : TFrameReportPage(Owner, std::move(Spec)) {}

void TFrameStockPage::SetDmStock(TDmStockReport* Module) {
    m_dmStockReport = Module;
    BuildFrom(Module);
}

void TFrameStockPage::BuildFrom(TDmReport* Module) {
    m_report = Module;
    m_today = DayNumber(Module->Global().RapidServerTime().date());
    Build(Module);
    AfterBuild();
}

TDmStock* TFrameStockPage::DmStock() const {
    return m_dmStockReport->DmStock();
}

void TFrameStockPage::ToolButtonRefreshClick() {
    if (!m_report) return;
    // The last query as sent, shops and the user's conditions included.
    m_report->Reload();
    BuildFrom(m_report);
}

int64_t TFrameStockPage::AgeOf(const TFieldValueReader& Date) const {
    return Date.IsNull() ? 0 : m_today - Date.Day();
}

int64_t TFrameStockPage::AgeOf(const TField* Date) const {
    return Date->IsNull() ? 0 : m_today - DayNumber(Date->AsDateTime().date());
}

void TFrameStockPage::FillStockDetail(TClientDataSet* Records, const TPerStockRow& PerRow) {
    RestartResult();
    TClientDataSet* result = CdsResult();
    TClientDataSet source;
    source.CloneCursor(Records, true);
    std::vector<std::pair<TField*, TField*>> copied;
    for (TField* f : *result->Fields())
        if (TField* from = source.FindField(f->FieldName())) copied.emplace_back(f, from);
    TField* quantity = source.FieldByName(u"InRemainQuantity"_s);
    TField* firstIn = source.FieldByName(u"FirstInRemainTotal"_s);
    TField* in = source.FieldByName(u"InRemainTotal"_s);
    TField* firstDate = source.FieldByName(u"FirstInBillDate"_s);
    TField* inDate = source.FieldByName(u"InBillDate"_s);
    TField* firstInPrice = result->FieldByName(u"FirstInRemainPrice"_s);
    TField* inPrice = result->FieldByName(u"InRemainPrice"_s);
    TField* firstPeriod = result->FieldByName(u"FirstInPeriod"_s);
    TField* period = result->FieldByName(u"Period"_s);
    const TQuietScope quiet(result);
    for (source.First(); !source.Eof(); source.Next()) {
        result->Append();
        for (const auto& [to, from] : copied)
            to->setValue(from->Value());
        if (const int q = quantity->AsInteger(); q != 0) {
            firstInPrice->setAsCurrency(Currency::fromRaw(DivRoundHalfEven(firstIn->AsCurrency().raw(), q)));
            inPrice->setAsCurrency(Currency::fromRaw(DivRoundHalfEven(in->AsCurrency().raw(), q)));
        }
        if (!firstDate->IsNull()) firstPeriod->setAsInteger(int(AgeOf(firstDate)));
        if (!inDate->IsNull()) period->setAsInteger(int(AgeOf(inDate)));
        if (PerRow) PerRow(result, &source);
        result->Post();
    }
    result->First();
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

void TFrameStockPage::ShowCrossTable() {
    QStringList sums;
    for (const TField* f : *CdsResult()->Fields())
        if (f->DataType() == ftInteger) sums << f->FieldName();
    sums << u"SumFirstInTotal"_s << u"SumInTotal"_s;
    Grid()->setSumFields(sums.join(u';'));
    SetChart({u"商品类别"_s, u"商品品牌"_s, u"商品全称"_s, u"商品型号"_s, u"商品规格"_s, u"商品子类别"_s},
             {u"合计"_s}, u"ProductBrand"_s, u"SumQuantity"_s);
}
