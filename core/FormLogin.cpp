/*
 * Runs the sign-in dialog: it fills its boxes from the settings file, finds a server that answers,
 * signs in through the login object and keeps the entries for the next start. The constructor ends
 * with LoadSettings, and the destructor calls SaveSettings, which writes nothing unless the dialog
 * was accepted. The server list, the sign-in name, the demo switch and the replacement drive check
 * are static, so they outlive one dialog and are shared with later ones. A start from a removable
 * drive neither loads nor stores entries.
 */
#include "core/FormLogin.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/PageRegistry.h"
#include "core/PasswordStore.h"
#include "platform/base/Errors.h"
#include "platform/system/RemovableDrive.h"
#include "platform/system/SignInMarker.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/FormLayout.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"
#include "platform/ui/ScreenRoom.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kLogin = u"Login"_s;
// The key older clients scrambled the saved password with (a [Login] ScrambleKey setting replaces it).
const QString kDefaultScrambleKey = u"RxKvo#17"_s;

QString& serverListParam() {
    static QString s;
    return s;
}

QString& signInName() {
    static QString s;
    return s;
}

bool& autoDemo() {
    static bool s = false;
    return s;
}

std::function<bool()>& removableTest() {
    static std::function<bool()> s;
    return s;
}

// These texts are also the keys that BuiltInServerList compares and the value saved under Line, so
// a changed text no longer matches its servers or an older setting. The first one is the fallback.
const QStringList& lineNames() {
    static const QStringList s{u"自动"_s, u"中国电信"_s, u"中国联通"_s, u"中国移动"_s};
    return s;
}

// The items of a comma list, trimmed, non-empty, each once, in order.
QStringList historyItems(const QString& text) {
    // The text " a, ,b,a" becomes the two items "a" and "b".
    QStringList out;
    for (const QString& piece : text.split(QChar(u','))) {
        const QString t = piece.trimmed();
        if (!t.isEmpty() && !out.contains(t)) out.append(t);
    }
    return out;
}

// The current text first, then every list item that differs from it, in list order.
QString historyText(const QComboBox* box) {
    // With "B" typed and the items A, B, C the result is "B,A,C", so the latest entry leads the
    // list at the next start.
    QStringList parts{box->currentText()};
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i) != box->currentText()) parts.append(box->itemText(i));
    return parts.join(QChar(u','));
}

// The text is set last because adding items to an empty combo box selects the first one, which
// would otherwise replace the remembered text.
void fillCombo(QComboBox* box, const QStringList& items, const QString& text) {
    box->clear();
    box->addItems(items);
    box->setEditText(text);
}

} // namespace

TFormLogin::TFormLogin(TDmGlobal* DmGlobal, QWidget* parent) : QDialog(parent), m_dmGlobal(DmGlobal) {
    setObjectName(u"FormLogin"_s);
    setWindowTitle(u"登录"_s);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    m_comboBoxCompanyCode = MakeNamed<QComboBox>(this, u"ComboBoxCompanyCode"_s);
    m_comboBoxEmployeeName = MakeNamed<QComboBox>(this, u"ComboBoxEmployeeName"_s);
    for (QComboBox* box : {m_comboBoxCompanyCode, m_comboBoxEmployeeName}) {
        // Must come before the lineEdit() calls below, since a combo box that is not editable has
        // no line edit.
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setMinimumWidth(220);
    }
    m_editPassword = MakeNamed<QLineEdit>(this, u"EditPassword"_s);
    m_editPassword->setEchoMode(QLineEdit::Password);
    m_comboBoxLine = MakeNamed<QComboBox>(this, u"ComboBoxLine"_s);
    m_comboBoxLine->addItems(lineNames());
    // Keeps the box out of the Tab chain, and so also out of the steps Enter takes through the
    // fields.
    m_comboBoxLine->setFocusPolicy(Qt::ClickFocus);

    m_checkBoxSavePassword = MakeNamed<QCheckBox>(this, u"CheckBoxSavePassword"_s);
    m_checkBoxSavePassword->setText(u"保存密码"_s);
    m_labelSavePasswordHint = MakeLabel(this, QString(), u"LabelSavePasswordHint"_s);
    m_labelSavePasswordHint->setWordWrap(true);
    m_labelSavePasswordHint->setStyleSheet(u"color: gray;"_s);
    m_labelSavePasswordHint->hide();
    m_labelClearHistory = MakeLabel(this, u"清除登录痕迹"_s, u"LabelClearHistory"_s);
    m_labelClearHistory->setCursor(Qt::PointingHandCursor);
    m_labelClearHistory->setStyleSheet(u"color: green; text-decoration: underline;"_s);
    // A QLabel has no clicked signal, so eventFilter watches for the mouse release instead.
    m_labelClearHistory->installEventFilter(this);
    // The remembered company number is selected whenever its box takes the focus (also by a
    // click), so typing another number replaces it rather than adding to it.
    m_comboBoxCompanyCode->installEventFilter(this);
    m_comboBoxCompanyCode->lineEdit()->installEventFilter(this);

    m_buttonOk = MakeButton(this, u"登录"_s, u"ButtonOk"_s);
    m_buttonCancel = MakeButton(this, u"取消"_s, u"ButtonCancel"_s);
    m_buttonNewRegister = MakeButton(this, u"注册使用"_s, u"ButtonNewRegister"_s);
    m_buttonDemo = MakeButton(this, u"官方演示"_s, u"ButtonDemo"_s);
    // Enter is handled by FormKeyDown, not by a default button.
    for (QPushButton* b : {m_buttonOk, m_buttonCancel, m_buttonNewRegister, m_buttonDemo}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    auto* form = new QFormLayout;
    AddRow(form, u"企业编号"_s, m_comboBoxCompanyCode);
    AddRow(form, u"用户名"_s, m_comboBoxEmployeeName);
    AddRow(form, u"登录密码"_s, m_editPassword);
    AddRow(form, u"优选线路"_s, m_comboBoxLine);
    auto* options = new QHBoxLayout;
    options->addWidget(m_checkBoxSavePassword);
    options->addStretch(1);
    options->addWidget(m_labelClearHistory);
    form->addRow(QString(), options);
    form->addRow(QString(), m_labelSavePasswordHint);

    auto* root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addSpacing(8);
    root->addLayout(ButtonRow({m_buttonOk, m_buttonCancel}, Qt::AlignHCenter));
    root->addLayout(ButtonRow({m_buttonNewRegister, m_buttonDemo}, Qt::AlignHCenter));

    // The handlers report a refusal by raising, and an exception must not travel through Qt's
    // signal dispatch, so they are connected guarded.
    ConnectGuarded(m_buttonOk, &QPushButton::clicked, this, &TFormLogin::ButtonOkClick);
    ConnectGuarded(m_buttonCancel, &QPushButton::clicked, this, &TFormLogin::ButtonCancelClick);
    ConnectGuarded(m_buttonDemo, &QPushButton::clicked, this, &TFormLogin::ButtonDemoClick);
    ConnectGuarded(m_buttonNewRegister, &QPushButton::clicked, this, &TFormLogin::LabelNewRegisterClick);

    // Enter follows this order too, because keyPressEvent moves on with focusNextChild.
    setTabOrder(m_comboBoxCompanyCode, m_comboBoxEmployeeName);
    setTabOrder(m_comboBoxEmployeeName, m_editPassword);
    setTabOrder(m_editPassword, m_checkBoxSavePassword);
    setTabOrder(m_checkBoxSavePassword, m_buttonOk);
    setTabOrder(m_buttonOk, m_buttonCancel);
    setTabOrder(m_buttonCancel, m_buttonNewRegister);
    setTabOrder(m_buttonNewRegister, m_buttonDemo);

    // Runs after the widgets exist, as it fills, hides and focuses them. The size is settled next,
    // because the centring uses rect().
    LoadSettings();
    adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(ScreenRoom(screen).center() - rect().center());
}

// The boxes can still be read here: Qt deletes the child widgets in the base class destructor,
// after this body.
TFormLogin::~TFormLogin() {
    // Nothing may escape a destructor; a settings file that cannot be written loses only the history.
    RunGuarded([this] { SaveSettings(); });
}

void TFormLogin::SetServerListParam(const QString& Param) {
    serverListParam() = Param;
}
QString TFormLogin::ServerListParam() {
    return serverListParam();
}
QString TFormLogin::SignInName() {
    return signInName();
}
void TFormLogin::ClearSignInName() {
    signInName().clear();
}
void TFormLogin::SetAutoDemo(bool AutoDemo) {
    autoDemo() = AutoDemo;
}
void TFormLogin::SetRemovableDriveTest(std::function<bool()> Test) {
    removableTest() = std::move(Test);
}

// A function set through SetRemovableDriveTest takes the place of the real check on the program's
// own path.
bool TFormLogin::OnRemovableDrive() const {
    if (removableTest()) return removableTest()();
    return IsOnRemovableDrive(QCoreApplication::applicationFilePath());
}

// An unknown line without a setting gives an empty list, which ConnectServer ends up reporting as
// no server reachable.
QString TFormLogin::BuiltInServerList(const QString& Line) {
    // Deployment settings of the platform; a [ServerLines] entry of the settings file replaces them.
    const QString configured = ReadConfig(u"ServerLines"_s, Line);
    if (!configured.isEmpty()) return configured;
    if (Line == u"自动"_s) return u"kvo1.rongxiu.example:10001,kvo2.rongxiu.example:10021"_s;
    if (Line == u"中国电信"_s) return u"192.0.2.11:10001,192.0.2.12:10021"_s;
    if (Line == u"中国联通"_s) return u"198.51.100.11:10001,198.51.100.12:10021"_s;
    if (Line == u"中国移动"_s) return u"203.0.113.11:10001"_s;
    return QString();
}

// A given Param is returned unchanged, in its own order. Otherwise the line's servers are drawn in
// random order without repeats: from a, b, c a draw of 1 takes b, and the next draw is between a
// and c. The loop condition keeps the upper bound at zero or more.
QString TFormLogin::ServerListFor(const QString& Line, const QString& Param, std::mt19937& Random) {
    if (!Param.isEmpty()) return Param;
    QStringList rest = BuiltInServerList(Line).split(QChar(u','), Qt::SkipEmptyParts);
    QStringList picked;
    while (!rest.isEmpty()) {
        std::uniform_int_distribution<qsizetype> pick(0, rest.size() - 1);
        picked.append(rest.takeAt(pick(Random)).trimmed());
    }
    return picked.join(QChar(u','));
}

// The key of the password store, built from what the boxes hold at that moment: " 1001 " and "li"
// give "1001/li". Reading, writing and removing must go through it, with the boxes already filled,
// or they address another account.
QString TFormLogin::PasswordAccount() const {
    return m_comboBoxCompanyCode->currentText().trimmed() + QChar(u'/') +
           m_comboBoxEmployeeName->currentText().trimmed();
}

QString TFormLogin::LegacyScrambleKey() const {
    const QString key = ReadConfig(kLogin, u"ScrambleKey"_s);
    return key.isEmpty() ? kDefaultScrambleKey : key;
}

// On a removable drive the store is not even asked. Unticking a disabled box matters because
// LoadSettings and SaveSettings take the box as the user's choice.
void TFormLogin::UpdateSavePasswordOffer() {
    QString why;
    const bool available = !m_removable && TPasswordStore::Instance().Available(&why);
    m_checkBoxSavePassword->setEnabled(available);
    if (!available) m_checkBoxSavePassword->setChecked(false);
    m_checkBoxSavePassword->setToolTip(available ? QString() : why);
    m_labelSavePasswordHint->setText(why);
    m_labelSavePasswordHint->setVisible(!available && !m_removable && !why.isEmpty());
}

void TFormLogin::LoadSettings() {
    // Comes first because UpdateSavePasswordOffer and SaveSettings depend on m_removable.
    m_removable = OnRemovableDrive();
    if (m_removable) {
        fillCombo(m_comboBoxCompanyCode, {}, QString());
        fillCombo(m_comboBoxEmployeeName, {}, QString());
        m_editPassword->clear();
        m_checkBoxSavePassword->setChecked(false);
        m_checkBoxSavePassword->hide();
        m_labelClearHistory->hide();
        m_labelSavePasswordHint->hide();
        m_comboBoxCompanyCode->setFocus();
        return;
    }
    fillCombo(m_comboBoxCompanyCode, historyItems(ReadConfig(kLogin, u"HistoryCompanyCode"_s)),
              ReadConfig(kLogin, u"CompanyCode"_s));
    fillCombo(m_comboBoxEmployeeName, historyItems(ReadConfig(kLogin, u"HistoryEmployeeNames"_s)),
              ReadConfig(kLogin, u"EmployeeName"_s));
    // A missing or unknown line gives -1 from findText and so falls back to index 0.
    const int line = m_comboBoxLine->findText(ReadConfig(kLogin, u"Line"_s));
    m_comboBoxLine->setCurrentIndex(line < 0 ? 0 : line);

    // Has to follow the filling of the boxes and precede the read below: the offer decides whether
    // the store may be used, and PasswordAccount needs both names.
    UpdateSavePasswordOffer();
    const bool save = ReadConfig(kLogin, u"SavePassword"_s).compare(u"True", Qt::CaseInsensitive) == 0;
    QString password;
    if (save && m_checkBoxSavePassword->isEnabled())
        password = TPasswordStore::Instance().Read(PasswordAccount());
    // A password an older client kept scrambled in the settings file moves to the secret store.
    // It leaves the file once the store holds it (or when saving was off); without a store it
    // stays, or it would be lost.
    const QString legacy = ReadConfig(kLogin, u"Password"_s);
    if (!legacy.isEmpty()) {
        const QString plain = UnscrambleText(legacy, LegacyScrambleKey());
        if (password.isEmpty()) password = plain;
        if (m_checkBoxSavePassword->isEnabled() &&
            (!save || TPasswordStore::Instance().Write(PasswordAccount(), plain, nullptr)))
            WriteConfig(kLogin, u"Password"_s, QString());
    }
    m_checkBoxSavePassword->setChecked(save && m_checkBoxSavePassword->isEnabled());
    m_editPassword->setText(password);

    if (!m_comboBoxCompanyCode->currentText().isEmpty())
        m_editPassword->setFocus();
    else
        m_comboBoxCompanyCode->setFocus();
}

void TFormLogin::SaveSettings() {
    // A cancelled dialog leaves the settings file as it was.
    if (result() != QDialog::Accepted || m_removable) return;
    WriteConfig(kLogin, u"CompanyCode"_s, m_comboBoxCompanyCode->currentText());
    WriteConfig(kLogin, u"EmployeeName"_s, m_comboBoxEmployeeName->currentText());
    WriteConfig(kLogin, u"Line"_s, m_comboBoxLine->currentText());
    WriteConfig(kLogin, u"HistoryCompanyCode"_s, historyText(m_comboBoxCompanyCode));
    WriteConfig(kLogin, u"HistoryEmployeeNames"_s, historyText(m_comboBoxEmployeeName));
    // The password itself never goes into the settings file; one an older client left there
    // waits for a secret store to move to (see LoadSettings).
    if (!m_checkBoxSavePassword->isEnabled() && !ReadConfig(kLogin, u"Password"_s).isEmpty()) return;
    WriteConfig(kLogin, u"Password"_s, QString());
    bool saved = false;
    if (m_checkBoxSavePassword->isChecked() && m_checkBoxSavePassword->isEnabled())
        saved = TPasswordStore::Instance().Write(PasswordAccount(), m_editPassword->text(), nullptr);
    else
        TPasswordStore::Instance().Remove(PasswordAccount());
    // Records what was achieved, not what was ticked: when the store refuses the write, "False" is
    // saved and the next start does not look for a password.
    WriteConfig(kLogin, u"SavePassword"_s, saved ? u"True"_s : u"False"_s);
}

// Tries the servers in list order and stops at the first that connects. Connect returns false for
// an unreachable server, so the loop goes on to the next; blank entries are skipped. The random
// engine is seeded once per process.
void TFormLogin::ConnectServer() {
    static std::mt19937 random{std::random_device{}()};
    const QString list = ServerListFor(m_comboBoxLine->currentText(), serverListParam(), random);
    for (const QString& entry : list.split(QChar(u','))) {
        const QString server = entry.trimmed();
        if (server.isEmpty()) continue;
        if (m_dmGlobal->Connect(server)) return;
    }
    throw EKvoError(u"无法连接服务器。"_s);
}

// Checks the fields first, so an incomplete form costs no network call, and puts the focus on the
// field at fault. The texts are trimmed in the boxes themselves, so SaveSettings later stores the
// trimmed form.
void TFormLogin::ButtonOkClick() {
    THourGlass hourGlass;
    for (QComboBox* box : {m_comboBoxCompanyCode, m_comboBoxEmployeeName})
        box->setEditText(box->currentText().trimmed());
    m_editPassword->setText(m_editPassword->text().trimmed());

    const QString company = m_comboBoxCompanyCode->currentText();
    const QString user = m_comboBoxEmployeeName->currentText();
    if (company.isEmpty()) {
        m_comboBoxCompanyCode->setFocus();
        throw EKvoError(u"请填写企业编号"_s);
    }
    if (user.isEmpty()) {
        m_comboBoxEmployeeName->setFocus();
        throw EKvoError(u"请填写用户名"_s);
    }
    if (m_editPassword->text().isEmpty()) {
        m_editPassword->setFocus();
        throw EKvoError(u"请填写密码"_s);
    }
    // The marker is a lock the kernel drops with its process, so a crashed copy leaves none.
    const QString marker = company + user;
    // Refuses early, before a server is contacted. The marker is not taken yet, so a refused
    // sign-in leaves none held.
    if (TSignInMarker::IsHeld(marker)) throw EKvoError(u"同一用户名不能在本机重复登录"_s);

    ConnectServer();
    m_dmGlobal->Login(company, user, m_editPassword->text());

    // Another copy may have signed in since the first check, so the acquisition itself decides.
    if (!TSignInMarker::TryAcquire(marker)) throw EKvoError(u"同一用户名不能在本机重复登录"_s);
    signInName() = marker;
    accept();
}

void TFormLogin::ButtonCancelClick() {
    reject();
}

// The demo account is not put into the boxes, so what SaveSettings stores afterwards is what they
// already held. The sign-in name and the marker are not set on this path.
void TFormLogin::ButtonDemoClick() {
    {
        // The inner scope ends the hourglass before the message box opens. If connecting or
        // signing in raises, accept is not reached and the dialog stays open.
        THourGlass hourGlass;
        ConnectServer();
        QString company, user, password;
        m_dmGlobal->RIOSystemWeb()->GetDemoAccount(company, user, password);
        m_dmGlobal->Login(company, user, password);
    }
    accept();
    hide();
    ShowMessage(u"您已成功登录官方演示账套，如要建立自己的账套，请在前面的登录窗口处点击【注册使用】。"_s +
                u"\n\n"_s +
                u"强烈建议在使用过程中，点击各个界面的【使用帮助】，可以学习到一些实用的知识和技巧。"_s);
}

void TFormLogin::LabelNewRegisterClick() {
    {
        THourGlass hourGlass;
        // Raises when no server answers, so the registration dialog does not open without a
        // connection.
        ConnectServer();
    }
    if (!TPageRegistry::ShowDialog(u"TFormNewRegister"_s, this))
        ShowMessage(u"注册功能尚未提供，请联系平台客服开通企业账套。"_s);
    // Reads the settings again after the dialog, so values stored meanwhile appear; unsaved typing
    // in the boxes is replaced.
    LoadSettings();
}

void TFormLogin::LabelClearHistoryClick() {
    // Must run before the boxes are emptied, because PasswordAccount builds the key from their
    // text.
    TPasswordStore::Instance().Remove(PasswordAccount());
    fillCombo(m_comboBoxCompanyCode, {}, QString());
    fillCombo(m_comboBoxEmployeeName, {}, QString());
    m_comboBoxLine->setCurrentIndex(0);
    m_editPassword->clear();
    m_checkBoxSavePassword->setChecked(false);
    m_comboBoxCompanyCode->setFocus();
    // The empty Line written here matches index 0 chosen above: at the next start findText fails
    // on it and LoadSettings falls back to the first line.
    for (const char16_t* key : {u"CompanyCode", u"EmployeeName", u"Line", u"HistoryCompanyCode",
                                u"HistoryEmployeeNames", u"Password"})
        WriteConfig(kLogin, QString::fromUtf16(key), QString());
    WriteConfig(kLogin, u"SavePassword"_s, u"False"_s);
}

void TFormLogin::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter signs in from the password box and elsewhere moves to the next field. The call is
        // guarded because ButtonOkClick raises on missing entries.
        if (focusWidget() == m_editPassword)
            RunGuarded([this] { ButtonOkClick(); });
        else
            focusNextChild();
        // Enter must not reach QDialog, whose own handling looks for a default button. Other keys
        // do, so Escape still rejects the dialog.
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TFormLogin::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_labelClearHistory && event->type() == QEvent::MouseButtonRelease) {
        RunGuarded([this] { LabelClearHistoryClick(); });
        return true;
    }
    // The focus event is not consumed; it goes on to the base class, so the box still gains the
    // focus normally.
    if ((watched == m_comboBoxCompanyCode || watched == m_comboBoxCompanyCode->lineEdit()) &&
        event->type() == QEvent::FocusIn)
        // After the click that gave the focus has placed the cursor.
        QTimer::singleShot(0, m_comboBoxCompanyCode->lineEdit(), &QLineEdit::selectAll);
    return QDialog::eventFilter(watched, event);
}

void TFormLogin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (autoDemo()) {
        // Cleared before the click is scheduled, so showing this dialog again, or a later one,
        // does not start the demo a second time.
        autoDemo() = false;
        QTimer::singleShot(300, m_buttonDemo, &QPushButton::click);
    }
}
