// The file name each report page proposes to 导出 under: its own, not the name of the right the
// export asks (the real-time stock's and the channel stock's pages share one right each).

#include "tests/erp/reports/ReportsFixture.h"

#include "erp/analyses/FrameChannelStockAge.h"
#include "erp/analyses/FrameChannelStockDetail.h"
#include "erp/analyses/FrameChannelStockSumX.h"
#include "erp/analyses/FrameChannelStockSumY.h"
#include "erp/reports/FrameStockSumX.h"
#include "erp/reports/FrameStockSumY.h"
#include "erp/reports/FrameSupplyAnalyseDetail.h"
#include "tests/support/Widgets.h"
#include "toolkit/ExcelHooks.h"
#include "toolkit/FormExportData.h"

#include <QLineEdit>

#include <functional>
#include <memory>

using namespace kvo::test;

// Drives each listed report page through its export button and compares the file name the export
// dialog offers with the one paired to that page. A dialog hook reads the name and then rejects
// the dialog, so the check rests on the proposal alone.
class ExportNames : public TReportsTest {};

TEST_F(ExportNames, EveryPageProposesItsOwnName) {
    InstallExcelHooks(*Global);
    using TMake = std::function<std::unique_ptr<TFrameReportPage>()>;
    // Factories, not finished pages: each page is built in its own turn of the loop and destroyed
    // before the next one.
    const std::pair<TMake, QString> pages[] = {
        {[] { return std::make_unique<TFrameStockSumY>(nullptr); }, u"库存纵向汇总"_s},
        {[] { return std::make_unique<TFrameStockSumX>(nullptr); }, u"库存横向汇总"_s},
        {[] { return std::make_unique<TFrameSupplyAnalyseDetail>(nullptr); }, u"补货及清仓计划明细"_s},
        {[] { return std::make_unique<TFrameChannelStockSumY>(nullptr); }, u"渠道库存纵向汇总"_s},
        {[] { return std::make_unique<TFrameChannelStockSumX>(nullptr); }, u"渠道库存横向汇总"_s},
        {[] { return std::make_unique<TFrameChannelStockDetail>(nullptr); }, u"渠道库存明细"_s},
        {[] { return std::make_unique<TFrameChannelStockAge>(nullptr); }, u"渠道库龄"_s},
    };
    for (const auto& [make, name] : pages) {
        // All pages share the same expectations below, so the trace tells which one failed.
        SCOPED_TRACE(name.toStdString());
        const std::unique_ptr<TFrameReportPage> page = make();
        QString proposed;
        Dialogs = [&proposed](QDialog& d) {
            // Any other dialog leaves the name empty, which fails the comparison below.
            if (auto* form = qobject_cast<TFormExportData*>(&d))
                proposed = Child<QLineEdit>(form, "EditFileName")->text();
            return int(QDialog::Rejected);
        };
        page->ToolButtonExportClick();
        // The hook holds a reference to this turn's local string, so it is dropped before that
        // string goes out of scope.
        Dialogs = nullptr;
        EXPECT_EQ(Errors, QStringList());
        EXPECT_EQ(proposed, name);
    }
}
