/*
 * Sets up a report centre that is steered by two numbers in place of a date range: the days of
 * past sales to average and the days the stock should last. The constructor creates the data
 * module, hands it to the base class and puts the number boxes into the query bar. Each change
 * goes straight to the module and hides the tabs, so no result stays visible beside numbers it was
 * not made with. The tab's page receives the same module when it is created.
 */
#include "erp/reports/FrameSupplyAnalyseCenter.h"

#include "erp/reports/DmSupplyAnalyse.h"
#include "erp/reports/FrameSupplyAnalyseDetail.h"
#include "erp/workspace/StockFields.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/FormLayout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

TReportCentreSpec SupplySpec() {
    TReportCentreSpec s;
    s.ReportName = u"补货及清仓计划"_s;
    s.DateField.clear();
    s.DateLabel.clear();
    s.FilterFields = {Text(u"ShopProductName", u"商品全称", 100), Text(u"ProductBrand", u"商品品牌", 30),
                      Text(u"ProductType", u"商品类别", 30),      Text(u"DepotName", u"仓库", 30),
                      Text(u"FirstPartnerName", u"供货商", 60),   Text(u"ProductCode", u"商品编码", 30),
                      Text(u"ProductName", u"商品型号", 60),      Text(u"ProductSubType", u"商品子类别", 30)};
    s.Tabs = {
        {u"TabSheetDetail"_s, u"汇总"_s, TReportTab::Page, [](QWidget* sheet, TDmReport* module) -> QWidget* {
             // The cast holds only because the constructor below passes a TDmSupplyAnalyse to the
             // base class; the two must be changed together. Setting the module also builds the
             // page, so it is returned ready.
             auto* page = new TFrameSupplyAnalyseDetail(sheet);
             page->SetDmSupplyAnalyse(static_cast<TDmSupplyAnalyse*>(module));
             return page;
         }}};
    return s;
}

// A number chosen with the arrows only.
QSpinBox* MakeUpDown(QWidget* Parent, const QString& Name, int Min, int Max, int Start) {
    auto* box = MakeNamed<QSpinBox>(Parent, Name);
    box->setRange(Min, Max);
    box->setValue(Start);
    // Only the inner edit is made read-only. Setting that on the spin box itself would stop the
    // arrows too.
    if (auto* edit = box->findChild<QLineEdit*>()) edit->setReadOnly(true);
    return box;
}

} // namespace

// The base class is constructed first, so Module() already returns the new module when the member
// is set.
TFrameSupplyAnalyseCenter::TFrameSupplyAnalyseCenter(QWidget* Owner)
    : TFrameReportCentre(Owner, SupplySpec(), new TDmSupplyAnalyse(nullptr)),
      m_dmSupplyAnalyse(static_cast<TDmSupplyAnalyse*>(Module())) {
    AssignUniqueComponentName(this);
    QWidget* bar = QueryBar()->parentWidget();
    auto* label1 = MakeNamed<QLabel>(bar, u"Label1"_s);
    label1->setText(u"参照最近"_s);
    m_upDownPeriod = MakeUpDown(bar, u"UpDownPeriod"_s, 3, 90, 15);
    auto* label2 = MakeNamed<QLabel>(bar, u"Label2"_s);
    label2->setText(u"天的日均销量，库存满足"_s);
    m_upDownExpectDays = MakeUpDown(bar, u"UpDownExpectDays"_s, 1, 30, 3);
    auto* label3 = MakeNamed<QLabel>(bar, u"Label3"_s);
    label3->setText(u"天的销售"_s);
    // Counting from 0 puts the five widgets in front of what the bar already holds, in the order
    // that reads as a sentence: 参照最近 15 天的日均销量，库存满足 3 天的销售.
    int at = 0;
    for (QWidget* w :
         std::initializer_list<QWidget*>{label1, m_upDownPeriod, label2, m_upDownExpectDays, label3})
        QueryBar()->insertWidget(at++, w);
    // The starting values are passed by hand, as the signals are connected only afterwards and do
    // not report them.
    m_dmSupplyAnalyse->SetSalePeriod(m_upDownPeriod->value());
    m_dmSupplyAnalyse->SetExpectDays(m_upDownExpectDays->value());
    ConnectGuarded(m_upDownPeriod, &QSpinBox::valueChanged, this, [this] { UpDownPeriodChanging(); });
    ConnectGuarded(m_upDownExpectDays, &QSpinBox::valueChanged, this, [this] { UpDownExpectDaysChanging(); });
}

// Nothing is calculated here; the module just holds the new number for the next query.
void TFrameSupplyAnalyseCenter::UpDownPeriodChanging() {
    m_dmSupplyAnalyse->SetSalePeriod(m_upDownPeriod->value());
    PageControl()->hide();
}

void TFrameSupplyAnalyseCenter::UpDownExpectDaysChanging() {
    m_dmSupplyAnalyse->SetExpectDays(m_upDownExpectDays->value());
    PageControl()->hide();
}
