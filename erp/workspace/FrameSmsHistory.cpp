/*
 * Shows one calendar month of the company's text messages in a read-only grid and exports what the
 * grid holds. Open sets the picker's range and month and then loads; a later change of the picker
 * runs the same MonthPicker1Change. That method turns the chosen year and month into a filter,
 * puts the server's answer into the data set behind the grid and decides whether the export button
 * can be used.
 */
#include "erp/workspace/FrameSmsHistory.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoSystemWeb.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/FormLayout.h"
#include "platform/ui/HourGlass.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/MonthPicker.h"
#include "toolkit/SumDBGrid.h"

#include <QDate>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString SmsCaption = u"短信明细"_s;

} // namespace

TFrameSmsHistory::TFrameSmsHistory(QWidget* Owner) : QWidget(Owner) {
    AssignUniqueComponentName(this);
    // The server never answers the company code; the rest as the page lists it.
    m_cdsSmsSuccess =
        DeclareDataSet(this, u"CdsSmsSuccess"_s,
                       {{u"SendTime", u"发送时间", ftDateTime, 0, 0, u"yyyy-mm-dd hh:nn:ss"},
                        {u"Mobile", u"手机号码", ftWideString, 20},
                        {u"Msg", u"短信内容", ftWideString, 400},
                        {u"EmployeeName", u"操作员", ftWideString, 30},
                        {u"Id", u"", ftInteger, 0, fsHidden | fsKey},
                        {u"SubmitTime", u"提交时间", ftDateTime, 0, fsHidden, u"yyyy-mm-dd hh:nn:ss"},
                        {u"IP", u"", ftWideString, 20, fsHidden}});
    m_dsSmsSuccess = new TDataSource(this);
    m_dsSmsSuccess->setObjectName(u"DsSmsSuccess"_s);
    m_dsSmsSuccess->setDataSet(m_cdsSmsSuccess);

    m_labelDiscribe = MakeNamed<QLabel>(this, u"LabelDiscribe"_s);
    m_labelDiscribe->setWordWrap(true);
    m_labelDiscribe->setStyleSheet(u"color: purple;"_s);
    QFrame* title = MakeTitlePanel(this, SmsCaption, this, [] { ::DmGlobal->ShowHelpDoc(SmsCaption); });

    auto* toolBar = MakeNamed<QToolBar>(this, u"ToolBar1"_s);
    toolBar->addWidget(new QLabel(u" 月份："_s, toolBar));
    m_monthPicker1 = new TMonthPicker(toolBar);
    m_monthPicker1->setObjectName(u"MonthPicker1"_s);
    m_monthPicker1->setFixedWidth(130);
    toolBar->addWidget(m_monthPicker1);
    ConnectGuarded(m_monthPicker1, &TMonthPicker::changed, this, [this] { MonthPicker1Change(); });
    m_toolButtonExport =
        MakeToolButton(toolBar, u"ToolButtonExport"_s, u"导出"_s, this, [this] { ToolButtonExportClick(); });
    toolBar->addWidget(m_toolButtonExport);
    // Nothing is loaded yet, so there is nothing to export; MonthPicker1Change sets the button
    // again after each load.
    m_toolButtonExport->setEnabled(false);

    m_sumDBGrid1 = MakeNamed<TSumDBGrid>(this, u"SumDBGrid1"_s);
    m_sumDBGrid1->setReadOnly(true);
    m_sumDBGrid1->setDataSource(m_dsSmsSuccess);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_labelDiscribe);
    layout->addWidget(title);
    layout->addWidget(toolBar);
    layout->addWidget(m_sumDBGrid1, 1);
}

void TFrameSmsHistory::Open() {
    m_labelDiscribe->setText(DmGlobal->GetModuleDiscribe(SmsCaption));
    const QDate to = DmGlobal->RapidServerTime().date();
    // Only year and month of this date are used, so the step back also crosses a year: from 10
    // January 2025 the range runs from 12/2024 to 1/2025.
    const QDate from = to.addMonths(-1);
    m_monthPicker1->ToYear = to.year();
    m_monthPicker1->ToMonth = to.month();
    m_monthPicker1->FromYear = from.year();
    m_monthPicker1->FromMonth = from.month();
    m_monthPicker1->SetSelectedYear(to.year());
    m_monthPicker1->SetSelectedMonth(to.month());
    // Loads explicitly, so the first list does not depend on the picker reporting a change for
    // values set in code.
    MonthPicker1Change();
}

void TFrameSmsHistory::MonthPicker1Change() {
    THourGlass wait;
    // The month is that of SubmitTime, a hidden column, while the grid sorts by SendTime: a
    // message submitted on 31 March and sent on 1 April is listed under March. For March 2024 the
    // two conditions compare with '2024' and '3', without a leading zero.
    const QString filter = u" (Year(SmsSuccess.SubmitTime) = '"_s +
                           QString::number(m_monthPicker1->SelectedYear()) + u"') and "_s +
                           u" (Month(SmsSuccess.SubmitTime) = '"_s +
                           QString::number(m_monthPicker1->SelectedMonth()) + u"') "_s;
    const QVariant packed = DmGlobal->RIOSystemWeb()->GetSmsSuccess(DmGlobal->LoginId(), filter);
    m_cdsSmsSuccess->setData(UnpackVariant(packed).toByteArray());
    // Kept only once the rows are in, so after a call that throws Filter() still describes the
    // list on screen.
    m_filter = filter;
    m_sumDBGrid1->setSortFields(u"SendTime Desc"_s);
    m_sumDBGrid1->AutoColWidth();
    m_sumDBGrid1->MaxExpandColWidth(u"Msg"_s);
    m_cdsSmsSuccess->First();
    m_toolButtonExport->setEnabled(!m_cdsSmsSuccess->IsEmpty());
}

void TFrameSmsHistory::ToolButtonExportClick() {
    // The result is not looked at, so only an exception from this check keeps ExportData from
    // running.
    DmGlobal->DmErpPermission()->CheckPermission(SmsCaption, u"导出"_s, QString(), true);
    DmGlobal->ExportData(m_sumDBGrid1, SmsCaption);
}
