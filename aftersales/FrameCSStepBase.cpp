/*
 * Gives the step pages of a work order their common frame and behaviour. The constructor ties a
 * data source to the module's head record and lays out the tool bar, the state label and an empty
 * body, which the derived page fills with controls made through MakeDB and AddField. Button clicks
 * go to virtual handlers, and those that change the order run through RunChange or RunAction,
 * which take in pending input first and refresh the buttons afterwards. The state tests read the
 * module's data sets afresh on each call, so InnerSetButtonState can be called at any time once
 * the page is built.
 */
#include "aftersales/FrameCSStepBase.h"

#include "aftersales/FormCSEdit.h"
#include "core/DmGlobal.h"
#include "core/Global.h"
#include "erp/workspace/DmBill.h"
#include "erp/workspace/DmBillModule.h"
#include "erp/workspace/FormBillEditBase.h"
#include "erp/workspace/FormNoteEdit.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBComboBox.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBMemo.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"

#include <QGridLayout>
#include <QLabel>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The module must already have its head data set, as it is attached here. Both signals are
// connected only after that, so attaching cannot reach InnerSetButtonState, which is still pure
// virtual while this constructor runs.
TFrameCSStepBase::TFrameCSStepBase(TFormCSEdit* Dialog, TDmBillModule* Module, const QString& SourceName)
    : QWidget(Dialog), m_dialog(Dialog), m_module(Module) {
    m_dsHead = new TDataSource(this);
    m_dsHead->setObjectName(SourceName);
    m_dsHead->setDataSet(Module->CdsHead());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    auto* top = new QHBoxLayout;
    m_toolBar = MakeNamed<QToolBar>(this, u"ToolBar1"_s);
    top->addWidget(m_toolBar, 1);
    m_labelState = MakeLabel(this, QString(), u"LabelState"_s);
    m_labelState->setStyleSheet(u"color: white; background: red; font-weight: bold; padding: 2px 8px;"_s);
    // Stays hidden until ShowState finds a record that is not finished.
    m_labelState->setVisible(false);
    top->addWidget(m_labelState);
    outer->addLayout(top);
    m_body = new QVBoxLayout;
    outer->addLayout(m_body, 1);
    // A rule that refuses a field puts the focus on its control.
    ConnectGuarded(m_dsHead, &TDataSource::focusControl, this, [this](TField* Field) {
        if (QWidget* w = Field ? m_controls.value(Field->FieldName()) : nullptr) w->setFocus();
    });
    ConnectGuarded(m_dsHead, &TDataSource::stateChanged, this, [this] { InnerSetButtonState(); });
}

void TFrameCSStepBase::Bind(QWidget* Control, const QString& Field, TDataSource* Source) {
    TDataSource* source = Source ? Source : m_dsHead;
    // qobject_cast accepts subclasses too, so a control derived from one of these three classes is
    // bound as its base class.
    if (auto* edit = qobject_cast<TDBEdit*>(Control)) {
        edit->setDataSource(source);
        edit->setDataField(Field);
    } else if (auto* combo = qobject_cast<TDBComboBox*>(Control)) {
        combo->setDataSource(source);
        combo->setDataField(Field);
    } else if (auto* memo = qobject_cast<TDBMemo*>(Control)) {
        memo->setDataSource(source);
        memo->setDataField(Field);
    }
    // Only controls on the head source are remembered, because focusControl is connected for that
    // source alone. A field of the same name on another source would otherwise take over the
    // focus. A second head control on the same field replaces the first.
    if (source == m_dsHead) m_controls.insert(Field, Control);
}

QToolButton* TFrameCSStepBase::AddToolButton(const QString& Name, const QString& Caption,
                                             std::function<void()> Click, int Key, QToolBar* Bar) {
    QToolBar* bar = Bar ? Bar : m_toolBar;
    // The buttons are refreshed after the click returns normally. If Click throws, the second call
    // is skipped, and it is RunAction's guard that covers that case.
    QToolButton* b = MakeToolButton(bar, Name, Caption, this, [this, Click = std::move(Click)] {
        Click();
        InnerSetButtonState();
    });
    bar->addWidget(b);
    // Key 0 means no shortcut. KeyButton finds the others here, and a later button with the same
    // key takes the earlier one's place.
    if (Key) m_keys[Key] = b;
    return b;
}

QToolButton* TFrameCSStepBase::ToolButton(const QString& Name) const {
    // The search goes through all descendants, so buttons on a second tool bar inside a panel are
    // found as well. An unknown name gives null.
    return findChild<QToolButton*>(Name);
}

void TFrameCSStepBase::AddField(QGridLayout* Grid, int Row, int Column, const QString& Caption,
                                QWidget* Control, QWidget* Button, bool Bold) {
    QLabel* label = MakeLabel(this, Caption);
    if (Bold) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    label->setBuddy(Control);
    // Each logical column takes two grid cells, caption then control: column 1 uses cells 2 and 3.
    Grid->addWidget(label, Row, Column * 2);
    if (!Button) {
        Grid->addWidget(Control, Row, Column * 2 + 1);
        return;
    }
    // Control and picker button share one cell, and the stretch gives the spare width to the
    // control.
    auto* pair = new QHBoxLayout;
    pair->setContentsMargins(0, 0, 0, 0);
    pair->addWidget(Control, 1);
    pair->addWidget(Button);
    Grid->addLayout(pair, Row, Column * 2 + 1);
}

TClientDataSet* TFrameCSStepBase::Head() const {
    return m_module->CdsHead();
}

QString TFrameCSStepBase::HeadText(const QString& Field) const {
    TClientDataSet* head = Head();
    // A closed or empty head gives an empty text, so callers can compare the state without testing
    // for a record first.
    if (!head->Active() || head->IsEmpty()) return QString();
    return head->FieldByName(Field)->AsString();
}

bool TFrameCSStepBase::HasRecord() const {
    return Head()->Active() && !Head()->IsEmpty();
}

bool TFrameCSStepBase::IsEditing() const {
    TClientDataSet* lines = m_module->CdsLines();
    // A module may have no lines, hence the null test.
    return ::IsEditing(Head()) || (lines && ::IsEditing(lines));
}

bool TFrameCSStepBase::IsDirty() const {
    // A posted record is still dirty while its changes wait to be sent. The count is only asked of
    // an open data set.
    return IsEditing() || (Head()->Active() && Head()->ChangeCount() > 0);
}

QAbstractButton* TFrameCSStepBase::KeyButton(int Key) const {
    const auto it = m_keys.find(Key);
    return it == m_keys.end() ? nullptr : it->second;
}

bool TFrameCSStepBase::Own() const {
    // Without a record the text is empty and cannot match a non-empty shop id, so a page with no
    // record does not count as the user's own.
    return HeadText(u"NodeId"_s).compare(m_module->Global().NodeId(), Qt::CaseInsensitive) == 0;
}

bool TFrameCSStepBase::HeadOffice() const {
    return m_module->Global().NodeId().compare(RootNodeId, Qt::CaseInsensitive) == 0;
}

QString TFrameCSStepBase::Progress() const {
    return m_dialog->JointText(u"Progress"_s);
}

void TFrameCSStepBase::AddAlertButton() {
    // The order number is read when the button is clicked, not when it is made.
    AddToolButton(u"ToolButtonAlert"_s, u"提醒"_s, [this] {
        TFormBillEditBase::ShowAlertEditor(this, u"进销存"_s, u"售后工单"_s, m_dialog->SerialNo());
    });
}

void TFrameCSStepBase::ShowState() {
    const QString state = HeadText(u"State"_s);
    m_labelState->setText(state);
    // A page may show its state without having added the alert button.
    if (QToolButton* alert = ToolButton(u"ToolButtonAlert"_s)) alert->setEnabled(!IsDirty());
    m_labelState->setVisible(HasRecord() && state != u"已完成");
    // The two stamps exist only after AddFooter.
    if (m_labelModify)
        m_labelModify->setText(HeadText(u"ModifyUser"_s) + u"  "_s + HeadText(u"ModifyTime"_s));
    if (m_labelApprove)
        m_labelApprove->setText(HeadText(u"ApproveUser"_s) + u"  "_s + HeadText(u"ApproveTime"_s));
}

void TFrameCSStepBase::AddFooter(const QString& ModifyCaption, const QString& ApproveCaption) {
    // The row is appended to the body, so a page calls this after adding its other contents.
    auto* row = new QHBoxLayout;
    row->addWidget(MakeLabel(this, ModifyCaption));
    m_labelModify = MakeLabel(this, QString(), u"LabelModify"_s);
    row->addWidget(m_labelModify);
    row->addSpacing(24);
    row->addWidget(MakeLabel(this, ApproveCaption));
    m_labelApprove = MakeLabel(this, QString(), u"LabelApprove"_s);
    row->addWidget(m_labelApprove);
    row->addStretch(1);
    m_body->addLayout(row);
}

void TFrameCSStepBase::RunAction(const std::function<void()>& Action) {
    m_dialog->PostTabAndProcess();
    // The destructor runs on a normal end and when Action throws, so a failed save still leaves
    // the buttons matching the data. It is declared before the hourglass and therefore runs after
    // the hourglass is gone.
    struct Finally {
        TFrameCSStepBase* page;
        ~Finally() { page->InnerSetButtonState(); }
    } finally{this};
    THourGlass hourGlass;
    Action();
}

void TFrameCSStepBase::RunChange(const std::function<void()>& Change, bool ReadAgain) {
    RunAction([&] {
        // The order matters: if Change throws, the dialog is not told of a change and the order is
        // not read again. Reopen comes before RunAction's button refresh, which then sees the new
        // data.
        Change();
        m_dialog->MarkDataChanged();
        if (ReadAgain) Reopen();
    });
}

bool TFrameCSStepBase::AskNote(QString& Note) {
    TFormNoteEdit note(this);
    note.SetNote(HeadText(u"Note"_s));
    // Note is left untouched when the dialog is not accepted.
    if (ExecModal(note) != QDialog::Accepted) return false;
    Note = note.Note();
    return true;
}

void TFrameCSStepBase::AddRecordButtons(TRecordButtons Buttons) {
    // The calls fix the order on the bar. The lambdas call virtual handlers, so a page changes
    // what a button does by overriding its handler.
    if (Buttons.Append)
        AddToolButton(
            u"SpeedButtonAppend"_s, u"新建 F1"_s, [this] { SpeedButtonAppendClick(); }, Qt::Key_F1);
    AddToolButton(u"SpeedButtonDelete"_s, u"删除"_s, [this] { SpeedButtonDeleteClick(); });
    AddToolButton(
        u"SpeedButtonSave"_s, u"保存 F2"_s, [this] { SpeedButtonSaveClick(); }, Qt::Key_F2);
    AddToolButton(u"SpeedButtonCancel"_s, u"取消"_s, [this] { SpeedButtonCancelClick(); });
    // Every step's 审核 answers the F3 its caption shows.
    AddToolButton(
        u"SpeedButtonApprove"_s, u"审核 F3"_s, [this] { SpeedButtonApproveClick(); }, Qt::Key_F3);
    AddToolButton(u"SpeedButtonUnApprove"_s, u"反审核"_s, [this] { SpeedButtonUnApproveClick(); });
    if (Buttons.Print)
        AddToolButton(
            u"SpeedButtonPrint"_s, u"打印 F4"_s, [this] { SpeedButtonPrintClick(); }, Qt::Key_F4);
    AddToolButton(u"ToolButtonAddNote"_s, u"添加备注"_s, [this] { ToolButtonAddNoteClick(); });
    AddAlertButton();
}

void TFrameCSStepBase::SetOrder(const QString& NodeId, const QString& BillType, const QString& SerialNo) {
    m_nodeId = NodeId;
    m_billType = BillType;
    m_serialNo = SerialNo;
}

void TFrameCSStepBase::SpeedButtonCancelClick() {
    if (!MessageBoxQuestion(u"确定要取消对数据的修改吗？"_s)) return;
    // Lines are given up before the head record. Cancel only ends the edit in progress;
    // CancelUpdates then drops head changes that were posted but not sent.
    if (TClientDataSet* lines = m_module->CdsLines(); lines && ::IsEditing(lines)) lines->Cancel();
    if (::IsEditing(Head())) Head()->Cancel();
    Head()->CancelUpdates();
}

void TFrameCSStepBase::SpeedButtonDeleteClick() {
    if (!MessageBoxQuestion(u"确定要删除数据吗？"_s)) return;
    // The order is not read again, since the record this page showed has just been deleted.
    RunChange([this] { m_module->DeleteBill(); }, false);
}

void TFrameCSStepBase::SpeedButtonApproveClick() {
    RunChange([this] { m_module->Approve(); });
}

void TFrameCSStepBase::SpeedButtonUnApproveClick() {
    RunChange([this] { m_module->UnApprove(); });
}

void TFrameCSStepBase::ToolButtonAddNoteClick() {
    QString note;
    if (!AskNote(note)) return;
    // Capturing the note by reference works because RunChange finishes before it returns.
    RunChange([this, &note] { m_module->UpdateNote(note); });
}
