/*
 * Edits one alert and stores it through the system web service. New or Open must run before the
 * dialog is shown: they set the public id and link members, the widgets and the read version that
 * saving relies on. The receivers live as comma-separated text in a read-only box, which the
 * employee picker extends and the delete keys empty. Saving checks the input, sends everything in
 * one call and only then marks the data as changed, which the caller can ask for afterwards.
 */
#include "crm/FormSetAlert.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoSystemWeb.h"
#include "crm/MessageLinks.h"
#include "erp/masterdata/FormSelectEmployee.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/data/ReadVersion.h"
#include "platform/soap/SoapService.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUuid>

using namespace Qt::StringLiterals;

TFormSetAlert::TFormSetAlert(QWidget* Parent) : TFormBase(Parent) {
    setObjectName(u"FormSetAlert"_s);
    setWindowTitle(u"事件提醒"_s);
    resize(520, 420);
    auto* grid = new QGridLayout(this);
    int row = 0;
    grid->addWidget(new QLabel(u"提醒时间"_s, this), row, 0);
    auto* time = new QHBoxLayout;
    m_dateTimePickerDate = Make<QDateEdit>(u"DateTimePickerDate"_s);
    m_dateTimePickerDate->setDisplayFormat(u"yyyy-MM-dd"_s);
    m_dateTimePickerDate->setCalendarPopup(true);
    m_labelWeekDay = Make<QLabel>(u"LabelWeekDay"_s);
    connect(m_dateTimePickerDate, &QDateEdit::dateChanged, this,
            [this](const QDate& d) { m_labelWeekDay->setText(GetWeekDayName(d)); });
    m_comboBoxHour = Make<QComboBox>(u"ComboBoxHour"_s);
    for (int h = 7; h <= 23; ++h)
        m_comboBoxHour->addItem(QString::number(h));
    m_comboBoxMinute = Make<QComboBox>(u"ComboBoxMinute"_s);
    // Twelve entries from "00" to "55". The leading zero matters, because New and Open select an
    // entry by its text: "5" would not find "05".
    for (int m = 0; m < 60; m += 5)
        m_comboBoxMinute->addItem(u"%1"_s.arg(m, 2, 10, QChar(u'0')));
    time->addWidget(m_dateTimePickerDate);
    time->addWidget(m_labelWeekDay);
    time->addWidget(m_comboBoxHour);
    time->addWidget(new QLabel(u"时"_s, this));
    time->addWidget(m_comboBoxMinute);
    time->addWidget(new QLabel(u"分"_s, this));
    time->addStretch(1);
    grid->addLayout(time, row++, 1);
    grid->addWidget(new QLabel(u"重复周期"_s, this), row, 0);
    m_comboBoxCycle = Make<QComboBox>(u"ComboBoxCycle"_s);
    // These captions are also the stored values: saving sends the current text and Open looks it
    // up again. A renamed entry would make alerts stored under the old text open as 无.
    m_comboBoxCycle->addItems({u"无"_s, u"每天"_s, u"每周"_s, u"每月"_s, u"每年"_s});
    grid->addWidget(m_comboBoxCycle, row++, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(u"提醒内容"_s, this), row, 0, Qt::AlignTop);
    m_memoContent = Make<QPlainTextEdit>(u"MemoContent"_s);
    grid->addWidget(m_memoContent, row++, 1);
    grid->addWidget(new QLabel(u"关联数据"_s, this), row, 0);
    auto* link = new QHBoxLayout;
    m_editLink = Make<QLineEdit>(u"EditLink"_s);
    m_editLink->setReadOnly(true);
    m_buttonOpenLink = MakeButton(u"ButtonOpenLink"_s, u"打开关联数据"_s, [this] { ButtonOpenLinkClick(); });
    link->addWidget(m_editLink, 1);
    link->addWidget(m_buttonOpenLink);
    grid->addLayout(link, row++, 1);
    grid->addWidget(new QLabel(u"接收人"_s, this), row, 0);
    auto* to = new QHBoxLayout;
    m_editAlertTo = Make<QLineEdit>(u"EditAlertTo"_s);
    m_editAlertTo->setReadOnly(true);
    // A read-only line edit does not delete text itself, so the key filter supplies the way to
    // empty the receivers.
    m_editAlertTo->installEventFilter(this);
    m_buttonSelect = MakeButton(u"ButtonSelect"_s, u"…"_s, [this] { ButtonSelectClick(); });
    to->addWidget(m_editAlertTo, 1);
    to->addWidget(m_buttonSelect);
    grid->addLayout(to, row++, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(MakeButton(u"ButtonSave"_s, u"保存"_s, [this] { ButtonSaveClick(); }));
    buttons->addWidget(MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { ButtonCancelClick(); }));
    grid->addLayout(buttons, row, 0, 1, 2);
}

bool TFormSetAlert::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == m_editAlertTo && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            // Either key removes all receivers at once, not one character or name; returning true
            // keeps the key from going further.
            m_editAlertTo->clear();
            return true;
        }
    }
    return TFormBase::eventFilter(Watched, Event);
}

void TFormSetAlert::ShowLink() {
    // PositionId is not part of the text; without an application the box is empty.
    m_editLink->setText(AppName.isEmpty() ? QString() : AppName + u" "_s + ModuleName);
}

QString TFormSetAlert::New(const QString& App, const QString& Module, const QString& PostionId) {
    // The id is made here, before anything is stored, so the caller gets it even if the user later
    // cancels. It has the braces of QUuid's text form, in upper case.
    AlertId = QUuid::createUuid().toString().toUpper();
    m_readVersion = kvo::RowsVersion({});
    AppName = App;
    ModuleName = Module;
    PositionId = PostionId;
    m_editAlertTo->setText(::DmGlobal->EmployeeName());
    // The server's date is preferred; this computer's date serves only while no valid server time
    // is available.
    const QDate today =
        ::DmGlobal->RapidServerTime().isValid() ? ::DmGlobal->RapidServerTime().date() : QDate::currentDate();
    m_dateTimePickerDate->setDate(today);
    // dateChanged is emitted only when the date really changes, so the weekday is also set by hand
    // for the case that the box already shows this day.
    m_labelWeekDay->setText(GetWeekDayName(today));
    m_comboBoxHour->setCurrentText(u"9"_s);
    m_comboBoxMinute->setCurrentText(u"00"_s);
    m_memoContent->clear();
    m_comboBoxCycle->setCurrentText(u"无"_s);
    ShowLink();
    m_buttonOpenLink->setVisible(false);
    return AlertId;
}

void TFormSetAlert::Open(const QString& Id) {
    TDmGlobal* g = ::DmGlobal;
    TClientDataSet cds;
    const QVariant data =
        UnpackVariant(g->RIOSystemWeb()->GetAlert(g->LoginId(), FilterEquals(u"AlertId"_s, Id)));
    if (!data.isNull()) cds.setData(data.toByteArray());
    // A null answer leaves the data set inactive, so Active() is tested before IsEmpty().
    if (!cds.Active() || cds.IsEmpty()) throw EKvoError(u"事件提醒不存在"_s);
    AlertId = cds.FieldByName(u"AlertId"_s)->AsString();
    QStringList read;
    for (const QString& f :
         {u"AppName"_s, u"ModuleName"_s, u"PositionId"_s, u"AlertTo"_s, u"AlertContent"_s, u"AlertCycle"_s})
        read << kvo::VersionText(*cds.FieldByName(f));
    read << kvo::VersionText(QVariant(cds.FieldByName(u"AlertTime"_s)->AsDateTime()));
    // The version is taken from the row as stored, before the hour, minute or cycle is fitted to
    // the combo boxes below. ButtonSaveClick puts it in force around the SetAlert call.
    m_readVersion = kvo::RowVersion(read);
    AppName = cds.FieldByName(u"AppName"_s)->AsString();
    ModuleName = cds.FieldByName(u"ModuleName"_s)->AsString();
    PositionId = cds.FieldByName(u"PositionId"_s)->AsString();
    m_editAlertTo->setText(cds.FieldByName(u"AlertTo"_s)->AsString());
    const QDateTime t = cds.FieldByName(u"AlertTime"_s)->AsDateTime();
    m_dateTimePickerDate->setDate(t.date());
    m_labelWeekDay->setText(GetWeekDayName(t.date()));
    const QString hour = QString::number(t.time().hour());
    // Values the boxes do not offer fall back to a default: a stored 03:07 shows as 9:00, since
    // neither "3" nor "07" is an entry. A stored 14:35 is kept as it is.
    m_comboBoxHour->setCurrentText(m_comboBoxHour->findText(hour) >= 0 ? hour : u"9"_s);
    const QString minute = u"%1"_s.arg(t.time().minute(), 2, 10, QChar(u'0'));
    m_comboBoxMinute->setCurrentText(m_comboBoxMinute->findText(minute) >= 0 ? minute : u"00"_s);
    const QString cycle = cds.FieldByName(u"AlertCycle"_s)->AsString();
    m_comboBoxCycle->setCurrentText(m_comboBoxCycle->findText(cycle) >= 0 ? cycle : u"无"_s);
    m_memoContent->setPlainText(cds.FieldByName(u"AlertContent"_s)->AsString());
    ShowLink();
    m_buttonOpenLink->setVisible(!PositionId.isEmpty());
}

void TFormSetAlert::ButtonSelectClick() {
    TDmGlobal* g = ::DmGlobal;
    QStringList names;
    // Blank parts are dropped and names trimmed, so "A, ,B" yields A and B.
    for (const QString& n : m_editAlertTo->text().split(u','))
        if (!n.trimmed().isEmpty()) names << n.trimmed();
    QStringList conditions;
    // One condition for each present receiver keeps those already chosen out of the picker; with
    // no receivers the filter is empty.
    for (const QString& n : names)
        conditions << TFormSelectEmployee::NotNamed(n);
    TFormSelectEmployee::Choose(
        this,
        [&](TClientDataSet* Row) {
            // The callback adds to the local list by reference, so it may run only while Choose
            // does. A name already there is not added twice.
            const QString name = Row->FieldByName(u"EmployeeName"_s)->AsString();
            if (!names.contains(name)) names << name;
        },
        {.Filter = conditions.join(u" and "_s), .FocusedNodeId = g->NodeId(), .OnlyOnce = false});
    // The text is rebuilt even when nothing was picked, which also removes stray blanks and empty
    // parts.
    m_editAlertTo->setText(names.join(u','));
    PostTabAndProcess();
}

void TFormSetAlert::ButtonSaveClick() {
    const QString to = m_editAlertTo->text();
    if (to.trimmed().isEmpty()) throw EKvoError(u"接收人不能空白"_s);
    // The comma-separated parts are counted: 1000 names pass, 1001 are refused.
    if (to.split(u',').size() > 1000) throw EKvoError(u"接收人不能超过1000人"_s);
    const QString content = m_memoContent->toPlainText().trimmed();
    // The trimmed text goes back into the box before the check, so the user sees exactly what
    // would be stored.
    m_memoContent->setPlainText(content);
    if (content.isEmpty()) throw EKvoError(u"提醒内容不能空白"_s);
    const QDateTime time(m_dateTimePickerDate->date(), QTime(m_comboBoxHour->currentText().toInt(),
                                                             m_comboBoxMinute->currentText().toInt(), 0));
    TDmGlobal* g = ::DmGlobal;
    const QDate today = g->RapidServerTime().isValid() ? g->RapidServerTime().date() : QDate::currentDate();
    // The limit is midnight at the start of today, not the present moment: at 15:00 an alert for
    // 9:00 the same day still passes.
    if (time < QDateTime(today, QTime(0, 0))) throw EKvoError(u"提醒时间不能早于今天"_s);
    // The scope object is never used by name, but it must stay alive until SetAlert has returned.
    const kvo::soap::ReadVersionScope read(m_readVersion);
    g->RIOSystemWeb()->SetAlert(g->LoginId(), AlertId, AppName, to, content, m_comboBoxCycle->currentText(),
                                time, ModuleName, PositionId);
    // Set only after the call succeeded; if SetAlert throws, the flag stays as it was and the
    // dialog is not accepted.
    m_dataChanged = true;
    accept();
}

void TFormSetAlert::ButtonCancelClick() {
    m_dataChanged = false;
    reject();
}

void TFormSetAlert::ButtonOpenLinkClick() {
    // Links of other applications are ignored without a message.
    if (AppName != u"进销存" && AppName != u"自定义OA") return;
    TMessageLinks::Open(this, AppName, ModuleName, PositionId);
}
