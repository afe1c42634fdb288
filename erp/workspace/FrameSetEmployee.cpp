/*
 * Edits one employee through the shared employee cache. Open fills the fields, the first change by
 * the user switches to the edit state, and a save checks every field before it touches the cache
 * row and sends it. The password is not part of that row and goes to the server by a call of its
 * own. An empty m_userName means a new user throughout: it decides whether a save appends or
 * edits, whether the name can be typed and whether there is anything to delete. The owning dialog
 * follows along through the three callbacks.
 */
#include "erp/workspace/FrameSetEmployee.h"

#include "core/DmEmployee.h"
#include "core/DmGlobal.h"
#include "core/Global.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/FormPickNames.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QLabel* note(QWidget* parent, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setStyleSheet(u"color: gray;"_s);
    return l;
}

// The company's shops as name -> id, from the server.
std::unique_ptr<TClientDataSet> readShops(TDmGlobal& g) {
    // Fetched again on each call, with no copy kept, so the picker and the check at save both work
    // on the server's present answer.
    auto cds = std::make_unique<TClientDataSet>();
    cds->setData(
        UnpackVariant(g.RIOErpWeb()->GetAddressBook(g.LoginId(), u"下属门店"_s, QString(), QString()))
            .toByteArray());
    return cds;
}

} // namespace

// Global is kept as a reference and must outlive the frame.
TFrameSetEmployee::TFrameSetEmployee(QWidget* Owner, TDmGlobal& Global) : QWidget(Owner), m_global(Global) {
    AssignUniqueComponentName(this);
    auto* toolBar = MakeNamed<QToolBar>(this, u"ToolBar1"_s);
    m_toolButtonDelete =
        MakeToolButton(toolBar, u"ToolButtonDelete"_s, u"删除"_s, this, [this] { ToolButtonDeleteClick(); });
    m_toolButtonSave =
        MakeToolButton(toolBar, u"ToolButtonSave"_s, u"保存"_s, this, [this] { ToolButtonSaveClick(); });
    m_toolButtonCancel =
        MakeToolButton(toolBar, u"ToolButtonCancel"_s, u"取消"_s, this, [this] { ToolButtonCancelClick(); });
    for (QToolButton* b : {m_toolButtonDelete, m_toolButtonSave, m_toolButtonCancel})
        toolBar->addWidget(b);

    m_editName = MakeNamed<QLineEdit>(this, u"EditEmployeeName"_s);
    QFont bold = m_editName->font();
    bold.setBold(true);
    m_editName->setFont(bold);
    m_editName->setMaxLength(30);
    m_editDepartment = MakeNamed<QLineEdit>(this, u"EditDepartment"_s);
    m_editDepartment->setMaxLength(30);
    // The shop can only be chosen through the picker, which is why this field is left out of the
    // change signals below and ButtonSelectNodeClick calls Edited itself.
    m_editNodeName = MakeNamed<QLineEdit>(this, u"EditNodeName"_s);
    m_editNodeName->setReadOnly(true);
    auto* selectNode =
        MakeButton(this, u"ButtonSelectNode"_s, u"…"_s, this, [this] { ButtonSelectNodeClick(); });
    m_editPassword = MakeNamed<QLineEdit>(this, u"EditPassword"_s);
    m_editPassword->setEchoMode(QLineEdit::Password);
    m_editPassword->setMaxLength(30);
    m_checkBoxDisabled = MakeNamed<QCheckBox>(this, u"CheckBoxDisabled"_s);
    m_checkBoxDisabled->setText(u"禁用"_s);
    m_checkBoxIsAssistant = MakeNamed<QCheckBox>(this, u"CheckBoxIsAssistant"_s);
    m_checkBoxIsAssistant->setText(u"辅助管理员"_s);
    // textEdited and clicked are sent for the user's input but not for setText or setChecked, so
    // filling the fields from code does not start an edit.
    for (QLineEdit* e : {m_editName, m_editDepartment, m_editPassword})
        connect(e, &QLineEdit::textEdited, this, [this] { Edited(); });
    for (QCheckBox* c : {m_checkBoxDisabled, m_checkBoxIsAssistant})
        connect(c, &QCheckBox::clicked, this, [this] { Edited(); });

    auto* grid = new QGridLayout;
    int row = 0;
    // Lays out one line: caption, control and hint in columns 0, 1 and 2. An extra control shares
    // the cell of the main one. The row counter is captured by reference, so the order of the
    // calls is the order on screen.
    auto add = [&](const QString& caption, QWidget* control, const QString& hint, QWidget* extra = nullptr) {
        grid->addWidget(new QLabel(caption, this), row, 0);
        if (extra) {
            auto* h = new QHBoxLayout;
            h->addWidget(control);
            h->addWidget(extra);
            grid->addLayout(h, row, 1);
        } else {
            grid->addWidget(control, row, 1);
        }
        if (!hint.isEmpty()) grid->addWidget(note(this, hint), row, 2);
        ++row;
    };
    add(u"姓名"_s, m_editName,
        u"请使用员工的真实姓名，系统在各个关键操作都会做日志记录，从而能够追溯到责任人。"_s);
    add(u"部门"_s, m_editDepartment, QString());
    add(u"门店"_s, m_editNodeName, u"如果员工调动到其它门店上班，请做相应的更新。"_s, selectNode);
    add(u"密码"_s, m_editPassword, QString());
    add(QString(), m_checkBoxDisabled, u"临时性不允许登录使用系统。如果员工离职了，可以直接删除员工账号。"_s);
    add(QString(), m_checkBoxIsAssistant,
        u"辅助管理员和系统注册时的管理员一样，具有所有的权限；\n管理员可以授权或取消辅助管理员；\n"
        "如果要更改注册时的管理员信息，必须联系星笺客服，提供营业执照及相关信息，核实后由客服办理；"_s);
    grid->setColumnStretch(2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(toolBar);
    layout->addLayout(grid);
    layout->addStretch();
}

void TFrameSetEmployee::Open(const QString& UserName) {
    m_userName = UserName.trimmed();
    m_filling = true;
    // Clears m_filling on every way out, including the exception for an unknown name; if it stayed
    // set, Edited would ignore all later input.
    struct Done {
        bool& f;
        ~Done() { f = false; }
    } done{m_filling};
    m_global.DmEmployee()->OpenIfStale();
    TClientDataSet* cds = m_global.DmEmployee()->CdsEmployee();
    if (!m_userName.isEmpty()) {
        if (!cds->Locate(u"EmployeeName"_s, m_userName, loCaseInsensitive))
            throw EKvoError(u"姓名不存在: "_s + m_userName);
        // The search ignores case, so the stored spelling replaces the one passed in and is used
        // from here on.
        m_userName = cds->FieldByName(u"EmployeeName"_s)->AsString();
        m_editName->setText(m_userName);
        m_editDepartment->setText(cds->FieldByName(u"Department"_s)->AsString());
        m_editNodeName->setText(cds->FieldByName(u"NodeName"_s)->AsString());
        // The asterisk stands for an unchanged password. A save that still finds exactly this text
        // sends no password.
        m_editPassword->setText(u"*"_s);
        m_checkBoxDisabled->setChecked(cds->FieldByName(u"Disabled"_s)->AsBoolean());
        m_checkBoxIsAssistant->setChecked(cds->FieldByName(u"IsAssistant"_s)->AsBoolean());
    } else {
        for (QLineEdit* e : {m_editName, m_editDepartment, m_editNodeName, m_editPassword})
            e->clear();
        m_checkBoxDisabled->setChecked(false);
        m_checkBoxIsAssistant->setChecked(false);
    }
    // Only a user for whom IsSa holds can change the assistant flag; for others the box shows the
    // value and a save writes it back as it was.
    m_checkBoxIsAssistant->setEnabled(m_global.IsSa());
    SetEditState(m_userName.isEmpty());
    m_editNodeName->setFocus();
}

// Only the first change switches the state; further typing finds m_editing set and does nothing.
void TFrameSetEmployee::Edited() {
    if (!m_filling && !m_editing) SetEditState(true);
}

// Reads m_userName, so that must be set before the call. A named user's name is locked because a
// save finds the row by it and never writes a new name to an existing row. Deleting is possible
// only outside an edit, which also rules it out for a new user.
void TFrameSetEmployee::SetEditState(bool Editing) {
    m_editing = Editing;
    const bool named = !m_userName.isEmpty();
    m_editName->setReadOnly(named);
    m_editName->setStyleSheet(named ? u"background-color: rgb(255, 255, 217);"_s : QString());
    m_toolButtonSave->setEnabled(Editing);
    m_toolButtonCancel->setEnabled(Editing);
    m_toolButtonDelete->setEnabled(!Editing);
    if (OnStateChanged) OnStateChanged();
}

QString TFrameSetEmployee::NodeIdOf(const QString& NodeName) {
    const auto shops = readShops(m_global);
    if (!shops->Locate(u"AddressBookName"_s, NodeName, {})) throw EKvoError(u"门店不存在: "_s + NodeName);
    return shops->FieldByName(u"AddressBookId"_s)->AsString();
}

// Offers the enabled shops except the one already shown, so an accepted choice is always a real
// change. Cancelling or picking nothing leaves the field and the edit state alone.
void TFrameSetEmployee::ButtonSelectNodeClick() {
    const auto shops = readShops(m_global);
    QStringList names;
    for (shops->First(); !shops->Eof(); shops->Next()) {
        const QString name = shops->FieldByName(u"AddressBookName"_s)->AsString();
        if (shops->FieldByName(u"State"_s)->AsString() == u"启用" && name != m_editNodeName->text())
            names << name;
    }
    TFormPickNames pick(this, u"下属门店"_s, names, false);
    if (ExecModal(pick) != QDialog::Accepted || pick.Picked().isEmpty()) return;
    m_editNodeName->setText(pick.Picked().first());
    Edited();
}

void TFrameSetEmployee::ToolButtonSaveClick() {
    // The edit being typed into hands over its text.
    if (QWidget* w = QApplication::focusWidget(); w && isAncestorOf(w)) w->clearFocus();
    // Lets events queued by the loss of focus run before the fields are read.
    QApplication::processEvents();
    // Always throws, so the checks below need no return after it. The focus moves first, to bring
    // the user to the field at fault.
    auto refuse = [](QWidget* control, const QString& text) {
        if (control) control->setFocus();
        throw EKvoError(text);
    };
    if (m_editNodeName->text().trimmed().isEmpty()) refuse(m_editNodeName, u"门店不能空白"_s);
    m_editDepartment->setText(m_editDepartment->text().trimmed());
    if (m_editDepartment->text().isEmpty()) refuse(m_editDepartment, u"部门不能空白"_s);
    m_editName->setText(m_editName->text().trimmed());
    const QString name = m_editName->text();
    if (name.isEmpty()) refuse(m_editName, u"姓名不能空白"_s);
    QString special;
    if (FindSpecialChar(name, special)) refuse(m_editName, u"姓名不能包含特殊字符 "_s + special);
    if (name.compare(u"系统通知", Qt::CaseInsensitive) == 0)
        refuse(m_editName, u"姓名不能使用系统保留的关键字"_s);
    TDmEmployee* dm = m_global.DmEmployee();
    // Checked for a new user only, since an existing user's own name is of course in the cache.
    if (m_userName.isEmpty() && dm->IsEmployeeNameExists(name)) refuse(m_editName, u"姓名不能重复"_s);
    m_editPassword->setText(m_editPassword->text().trimmed());
    const QString password = m_editPassword->text();
    if (password.isEmpty()) refuse(m_editPassword, u"密码不能空白"_s);
    // The limits apply to a newly typed password: 5 characters are refused, 6 and 20 pass, 21 are
    // refused. Typing behind the asterisk, as in *secret1, is refused too, which keeps the mark
    // distinct from real passwords.
    if (password != u"*") {
        if (password.contains(u'*')) refuse(m_editPassword, u"密码不能包含字符: *"_s);
        if (password.size() < 6) refuse(m_editPassword, u"密码的长度至少需要6位"_s);
        if (password.size() > 20) refuse(m_editPassword, u"密码的长度不能超过20位"_s);
    }
    const QString nodeName = m_editNodeName->text().trimmed();
    // Looked up before the cache row is opened, so an unknown shop stops the save with no row left
    // half edited.
    const QString nodeId = NodeIdOf(nodeName);

    TClientDataSet* cds = dm->CdsEmployee();
    if (m_userName.isEmpty()) {
        cds->Append();
        cds->FieldByName(u"EmployeeName"_s)->setAsString(name);
    } else {
        // The cache is shared and its cursor may have moved since Open, so the row is searched for
        // again.
        if (!cds->Locate(u"EmployeeName"_s, m_userName, loCaseInsensitive))
            throw EKvoError(u"姓名不存在: "_s + m_userName);
        cds->Edit();
    }
    try {
        cds->FieldByName(u"NodeName"_s)->setAsString(nodeName);
        cds->FieldByName(u"NodeId"_s)->setAsString(nodeId);
        cds->FieldByName(u"Department"_s)->setAsString(m_editDepartment->text());
        cds->FieldByName(u"IsAssistant"_s)->setAsBoolean(m_checkBoxIsAssistant->isChecked());
        cds->FieldByName(u"Disabled"_s)->setAsBoolean(m_checkBoxDisabled->isChecked());
        dm->SetEmployee();
    } catch (...) {
        // Nothing half-saved stays in the cache: the fields keep what was typed.
        if (cds->State() == dsEdit || cds->State() == dsInsert) cds->Cancel();
        // Cancel drops a row still open for editing; this drops changes that were posted but not
        // accepted.
        cds->CancelUpdates();
        throw;
    }
    // Sent after the row is saved, so that a new employee is already stored when the password is
    // set. The field then goes back to the asterisk, and the next save does not send the password
    // again.
    if (password != u"*") {
        m_global.RIOSystemWeb()->ResetPassword(m_global.LoginId(), name, password);
        m_editPassword->setText(u"*"_s);
    }
    // Must be read before m_userName is set in the next line, which turns the new user into an
    // existing one.
    const bool wasNew = m_userName.isEmpty();
    m_userName = name;
    m_dataChanged = true;
    // The dialog learns the name before SetEditState fires OnStateChanged, so it can already use
    // it when it updates itself.
    if (wasNew && OnUserNamed) OnUserNamed(name);
    SetEditState(false);
}

// Deletes by the stored name, not by the text in the field. If the deletion throws, neither the
// changed mark nor OnClose is reached and the dialog stays open.
void TFrameSetEmployee::ToolButtonDeleteClick() {
    if (m_userName.isEmpty()) return;
    if (!MessageBoxQuestion(u"确定想删除用户吗?"_s)) return;
    m_global.DmEmployee()->DeleteEmployee(m_userName);
    m_dataChanged = true;
    if (OnClose) OnClose();
}

// The cache needs no undoing, because the fields reach it only during a save.
void TFrameSetEmployee::ToolButtonCancelClick() {
    SetEditState(false);
    if (OnClose) OnClose();
}
