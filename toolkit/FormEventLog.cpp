/*
 * Shows one day's event log twice over the same client data set: as a tree grouped by event type
 * and as a read-only grid. Whether the day changes by the arrows, the date picker or SetDate,
 * control ends in LoadEvents, which reads the day back from the picker, so no second copy of the
 * date can drift from what the user sees. The constructor builds the widgets and then loads today,
 * so creating the form already fetches a log.
 */
#include "toolkit/FormEventLog.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/HourGlass.h"
#include "toolkit/DBTreeView.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/SumDBGrid.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QSplitter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormEventLog::TFormEventLog(QWidget* Parent, TDmGlobal& Global) : TFormBase(Parent), m_global(Global) {
    setObjectName(u"FormEventLog"_s);
    setWindowTitle(u"操作日志"_s);
    m_cdsEventLog = DeclareDataSet(this, u"CdsEventLog"_s,
                                   {
                                       {u"EmployeeName", u"用户名", ftWideString, 60},
                                       {u"EventType", u"事件类型", ftWideString, 30},
                                       {u"Operation", u"操作", ftWideString, 100},
                                       {u"AppendTime", u"时间", ftDateTime, 0, 0, u"yyyy-mm-dd hh:nn"},
                                       {u"Note", u"备注", ftWideString, 2000, fsHidden},
                                   });
    m_source = new TDataSource(this);
    m_source->setDataSet(m_cdsEventLog);
    auto* prior = MakeButton(u"ButtonPrior"_s, u"<"_s, [this] { ButtonPriorClick(); });
    auto* next = MakeButton(u"ButtonNext"_s, u">"_s, [this] { ButtonNextClick(); });
    m_dateTimePicker1 = Make<QDateEdit>(u"DateTimePicker1"_s);
    m_dateTimePicker1->setDisplayFormat(u"yyyy-MM-dd"_s);
    m_dateTimePicker1->setCalendarPopup(true);
    // Reacts to a date picked by the user. While SetDate moves the picker the flag silences this
    // handler, otherwise a changed date would be fetched twice.
    ConnectGuarded(m_dateTimePicker1, &QDateEdit::dateChanged, this, [this] {
        if (!m_settingDate) LoadEvents();
    });
    m_tree = Make<TDBTreeView>(u"DBTreeView1"_s);
    m_tree->setMaxLimit(0);
    m_tree->setDataSource(m_source);
    m_grid = Make<TSumDBGrid>(u"SumDBGrid1"_s);
    m_grid->setReadOnly(true);
    m_grid->setDataSource(m_source);
    auto* top = new QHBoxLayout;
    top->addWidget(prior);
    top->addWidget(m_dateTimePicker1);
    top->addWidget(next);
    top->addStretch();
    auto* split = new QSplitter(this);
    split->addWidget(m_tree);
    split->addWidget(m_grid);
    split->setStretchFactor(1, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(split);
    resize(900, 560);
    SetDate(Today());
}

QDate TFormEventLog::Today() const {
    // The server's clock decides what today is; the local date stands in when no valid server time
    // comes back.
    const QDateTime server = m_global.RapidServerTime();
    return server.isValid() ? server.date() : QDate::currentDate();
}

QDate TFormEventLog::Date() const {
    return m_dateTimePicker1->date();
}

void TFormEventLog::SetDate(const QDate& Date) {
    m_settingDate = true;
    m_dateTimePicker1->setDate(Date);
    m_settingDate = false;
    // Loads explicitly because dateChanged isn't emitted when the date stays the same, so setting
    // the current day again works as a refresh.
    LoadEvents();
}

void TFormEventLog::LoadEvents() {
    const THourGlass hourGlass;
    const QDate day = Date();
    // The range is half open: 2024-03-31 gives >= '2024-03-31' and < '2024-04-01', which keeps an
    // event at 23:59:59 and leaves midnight to the next day.
    const QString filter = u"(AppendTime >= '"_s + day.toString(u"yyyy-MM-dd"_s) +
                           u"') and (AppendTime < '"_s + day.addDays(1).toString(u"yyyy-MM-dd"_s) + u"')"_s;
    m_cdsEventLog->setData(
        UnpackVariant(m_global.RIOErpWeb()->GetEventLog(m_global.LoginId(), filter)).toByteArray());
    m_grid->AutoColWidth();
    m_tree->setGroupFields(u"EventType"_s);
    m_tree->Refresh();
}

void TFormEventLog::ButtonPriorClick() {
    // If today is 31 March the limit is 1 March: from 2 March the button still steps to 1 March,
    // and there it refuses.
    if (Date() <= Today().addDays(-30)) throw EKvoError(u"日期不能小于30天前"_s);
    SetDate(Date().addDays(-1));
}

void TFormEventLog::ButtonNextClick() {
    // Today is asked again at each click, so a form left open past midnight can step on to the new
    // day.
    if (Date() >= Today()) throw EKvoError(u"日期不能大于今天"_s);
    SetDate(Date().addDays(1));
}
