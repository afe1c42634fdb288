/*
 * Lists the paid WeChat payment orders of one month, the current or the previous one. The page is
 * a report centre with its usual query replaced by a month box: Open fills the box and runs the
 * first query, and each later choice runs another. ComboBoxMonthChange turns the chosen text into
 * a condition, the module fetches the rows for it from the server, and the single tab copies them
 * into its own result list.
 */
#include "erp/reports/FramePayO2OIndentHistory.h"

#include "core/DmGlobal.h"
#include "core/KvoSystemWeb.h"
#include "erp/reports/DmReport.h"
#include "erp/reports/FrameReportPage.h"
#include "erp/reports/ReportRows.h"
#include "erp/workspace/StockFields.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/FormLayout.h"

#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QPushButton>

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

// Holds the fetched payment orders in a list with fixed fields. Fetch sends the filter to the
// server under the current login and returns the reply.
class TDmPayO2OIndent : public TDmReport {
public:
    explicit TDmPayO2OIndent(QObject* Owner) : TDmReport(Owner) {
        SetRows(DeclareDataSet(
            this, u"CdsPayO2OIndent"_s,
            {Text(u"EmployeeName", u"操作员", 30),
             Text(u"BillType", u"单据类别", 30),
             Text(u"SerialNo", u"单据编号", 30),
             {u"PayTotal", u"支付金额", ftBCD, 4, 0, u"###,###,###,##0.00", u"###########0.00"},
             Text(u"MemberId", u"会员手机号", 20),
             Text(u"Note", u"备注", 1000),
             {u"AppendTime", u"新建时间", ftDateTime, 0, 0, u"yyyy-mm-dd hh:nn"},
             Text(u"State", u"状态", 10)}));
    }

protected:
    QVariant Fetch(const QString& Filter) override {
        return Global().RIOSystemWeb()->GetPayO2OIndent(Global().LoginId(), Filter);
    }
};

class TFramePayO2OIndentPage : public TFrameReportPage {
public:
    explicit TFramePayO2OIndentPage(QWidget* Owner)
        : TFrameReportPage(Owner, {.ModuleName = u"对公微信支付"_s,
                                   .GroupFields = u"EmployeeName"_s,
                                   .SortFields = u"AppendTime Desc"_s,
                                   .SumFields = u"PayTotal"_s,
                                   .AllData = false,
                                   .KeepFieldsOrder = false}) {
        // CopySameNamed matches fields by name, so these names must stay equal to those declared
        // in the module above; a field renamed on one side would no longer be filled.
        DeclareResult({Text(u"EmployeeName", u"操作员", 30),
                       Text(u"BillType", u"单据类别", 30),
                       Text(u"SerialNo", u"单据编号", 30),
                       {u"PayTotal", u"支付金额", ftBCD, 4, 0, u"###,###,###,##0.00", u"###########0.00"},
                       Text(u"MemberId", u"会员手机号", 20),
                       Text(u"Note", u"备注", 1000),
                       {u"AppendTime", u"新建时间", ftDateTime, 0, 0, u"yyyy-mm-dd hh:nn"},
                       Text(u"State", u"状态", 10)},
                      {});
    }
    void SetModule(TDmReport* Module) {
        // Stored before Build, because InnerBuildResult reads the rows through it.
        m_module = Module;
        Build(Module);
    }

protected:
    void InnerBuildResult() override {
        // The result is started afresh first, so rows of the month shown before do not stay among
        // the new ones.
        RestartResult();
        report_rows::CopySameNamed(m_module->Rows(), CdsResult());
    }

private:
    TDmReport* m_module = nullptr;
};

TReportCentreSpec PayO2OSpec() {
    TReportCentreSpec s;
    s.ReportName = u"对公微信支付"_s;
    // No choice of shops and no date field: the month box supplies the whole condition.
    s.Shops = TShopChoice::None;
    s.DateField.clear();
    s.Tabs = {
        {u"TabSheet1"_s, u"明细"_s, TReportTab::Page, [](QWidget* sheet, TDmReport* module) -> QWidget* {
             auto* page = new TFramePayO2OIndentPage(sheet);
             page->SetModule(module);
             return page;
         }}};
    return s;
}

} // namespace

TFramePayO2OIndentHistory::TFramePayO2OIndentHistory(QWidget* Owner)
    : TFrameReportCentre(Owner, PayO2OSpec(), new TDmPayO2OIndent(nullptr)) {
    AssignUniqueComponentName(this);
    m_comboBoxMonth = MakeNamed<QComboBox>(this, u"ComboBoxMonth"_s);
    m_comboBoxMonth->setEditable(false);
    // The month box takes first place in the query bar, and the stretch after it keeps the bar's
    // contents to the left.
    QueryBar()->insertWidget(0, m_comboBoxMonth);
    QueryBar()->addStretch();
    // Choosing a month already runs the query, so the confirm button has no use here; a bar
    // without one is accepted.
    if (auto* ok = findChild<QPushButton*>(u"ButtonOk"_s)) ok->hide();
    // The activated signal comes from the user's choice and not from setCurrentIndex, so filling
    // the box in Open runs no query by itself.
    ConnectGuarded(m_comboBoxMonth, &QComboBox::activated, this, [this] { ComboBoxMonthChange(); });
}

// The current month comes first, then the one before. A day in January gives January and December
// of the previous year, and 31 March gives February, since addMonths falls back to the last valid
// day.
QStringList TFramePayO2OIndentHistory::MonthItems(const QDate& Today) {
    const QDate before = Today.addMonths(-1);
    return {u"%1年%2月"_s.arg(Today.year()).arg(Today.month()),
            u"%1年%2月"_s.arg(before.year()).arg(before.month())};
}

void TFramePayO2OIndentHistory::Open() {
    m_comboBoxMonth->clear();
    // Takes the server's date, so a wrong clock on the workstation does not shift the months.
    m_comboBoxMonth->addItems(MonthItems(Global().RapidServerTime().date()));
    m_comboBoxMonth->setCurrentIndex(0);
    // Called by hand for the first query, as setting the index does not send activated.
    ComboBoxMonthChange();
}

void TFramePayO2OIndentHistory::ComboBoxMonthChange() {
    const QString item = m_comboBoxMonth->currentText();
    // Undoes the format of MonthItems, so both must change together: "2020年12月" splits at "年" into
    // 2020 and "12月", and cutting at "月" leaves 12.
    const int year = item.section(u'年', 0, 0).toInt();
    const int month = item.section(u'年', 1).section(u'月', 0, 0).toInt();
    // The month of the payment order's creation, not of its bill.
    InnerQuery(u"(PayO2OIndent.State = '已支付') and (Year(PayO2OIndent.AppendTime) = '%1') and "
               "(Month(PayO2OIndent.AppendTime) = '%2') "_s.arg(year)
                   .arg(month));
}
