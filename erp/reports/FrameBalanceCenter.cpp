/*
 * Shows the open lines of one balance type in several tabs over a single shared module. The
 * constructor builds the centre without knowing the type; Open supplies it and starts the query.
 * The page factories read the type back from the module, so it has to be set there before a page
 * is made.
 */
#include "erp/reports/FrameBalanceCenter.h"

#include "core/DmGlobal.h"
#include "erp/reports/DmOpenBalance.h"
#include "erp/reports/FrameBalanceDetail.h"
#include "erp/reports/FrameBalanceSumPartner.h"
#include "erp/reports/FrameBalanceSumSerialNo.h"
#include "platform/ui/ComponentName.h"

#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

// Serves any page class with a constructor taking the sheet and the balance type, and a
// SetDmBalance method.
template <class TPage> std::function<QWidget*(QWidget*, TDmReport*)> BalancePage() {
    return [](QWidget* sheet, TDmReport* module) -> QWidget* {
        auto* balance = static_cast<TDmOpenBalance*>(module);
        auto* page = new TPage(sheet, balance->BalanceType());
        page->SetDmBalance(balance);
        return page;
    };
}

TReportCentreSpec BalanceSpec() {
    TReportCentreSpec s;
    s.ReportName = u"账款"_s;
    s.Shops = TShopChoice::None;
    s.DateField.clear();
    s.Tabs = {
        {u"TabSheetSumPartner"_s, u"往来单位汇总"_s, TReportTab::Page,
         BalancePage<TFrameBalanceSumPartner>()},
        {u"TabSheetSumSerialNo"_s, u"单据汇总"_s, TReportTab::Page, BalancePage<TFrameBalanceSumSerialNo>()},
        {u"TabSheetDetail"_s, u"明细"_s, TReportTab::Page, BalancePage<TFrameBalanceDetail>(), false, true},
        {u"TabSheetCustomSum"_s, u"自定义统计"_s, TReportTab::Statistics}};
    // For 商品品牌 the definition reads "商品品牌,数量(合计),未结算金额(合计);饼型图,,".
    for (const char16_t* by : {u"商品全称", u"商品品牌", u"商品类别"})
        s.Statistics.emplace_back(QString::fromUtf16(by) + u"汇总"_s,
                                  QString::fromUtf16(by) + u",数量(合计),未结算金额(合计);饼型图,,"_s);
    return s;
}

} // namespace

TFrameBalanceCenter::TFrameBalanceCenter(QWidget* Owner)
    : TFrameReportCentre(Owner, BalanceSpec(), new TDmOpenBalance(nullptr)),
      m_dmBalance(static_cast<TDmOpenBalance*>(Module())) {
    AssignUniqueComponentName(this);
    // The lines are loaded once, when the page opens: nothing to ask for.
    if (auto* bar = findChild<QWidget*>(u"Panel1"_s)) bar->hide();
}

// The module gets the type before InnerQuery, so that the load and the pages made from it work
// with the right one.
void TFrameBalanceCenter::Open(const QString& BalanceType) {
    m_balanceType = BalanceType;
    m_dmBalance->setBalanceType(BalanceType);
    Rename(BalanceType);
    InnerQuery(QString());
}
