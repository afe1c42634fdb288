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

namespace {

const QString kLogin = QStringLiteral("Login");
// The key older clients scrambled the saved password with (a [Login] ScrambleKey setting replaces it).
const QString kDefaultScrambleKey = QStringLiteral("RxKvo#17");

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

const QStringList& lineNames() {
    static const QStringList s{QStringLiteral("自动"), QStringLiteral("中国电信"), QStringLiteral("中国联通"),
                               QStringLiteral("中国移动")};
    return s;
}

// The items of a comma list, trimmed, non-empty, each once, in order.
QStringList historyItems(const QString& text) {
    QStringList out;
    for (const QString& piece : text.split(QChar(u','))) {
        const QString t = piece.trimmed();
        if (!t.isEmpty() && !out.contains(t))
            out.append(t);
    }
    return out;
}

// The current text first, then every list item that differs from it, in list order.
QString historyText(const QComboBox* box) {
    QStringList parts{box->currentText()};
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i) != box->currentText())
            parts.append(box->itemText(i));
    return parts.join(QChar(u','));
}

void fillCombo(QComboBox* box, const QStringList& items, const QString& text) {
    box->clear();
    box->addItems(items);
    box->setEditText(text);
}

} // namespace

TFormLogin::TFormLogin(TDmGlobal* DmGlobal, QWidget* parent) : QDialog(parent), FDmGlobal(DmGlobal) {
    setObjectName(QStringLiteral("FormLogin"));
    setWindowTitle(QStringLiteral("登录"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    ComboBoxCompanyCode = MakeNamed<QComboBox>(this, QStringLiteral("ComboBoxCompanyCode"));
    ComboBoxEmployeeName = MakeNamed<QComboBox>(this, QStringLiteral("ComboBoxEmployeeName"));
    for (QComboBox* box : {ComboBoxCompanyCode, ComboBoxEmployeeName}) {
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setMinimumWidth(220);
    }
    EditPassword = MakeNamed<QLineEdit>(this, QStringLiteral("EditPassword"));
    EditPassword->setEchoMode(QLineEdit::Password);
    ComboBoxLine = MakeNamed<QComboBox>(this, QStringLiteral("ComboBoxLine"));
    ComboBoxLine->addItems(lineNames());
    ComboBoxLine->setFocusPolicy(Qt::ClickFocus);

    CheckBoxSavePassword = MakeNamed<QCheckBox>(this, QStringLiteral("CheckBoxSavePassword"));
    CheckBoxSavePassword->setText(QStringLiteral("保存密码"));
    LabelSavePasswordHint = MakeLabel(this, QString(), QStringLiteral("LabelSavePasswordHint"));
    LabelSavePasswordHint->setWordWrap(true);
    LabelSavePasswordHint->setStyleSheet(QStringLiteral("color: gray;"));
    LabelSavePasswordHint->hide();
    LabelClearHistory = MakeLabel(this, QStringLiteral("清除登录痕迹"), QStringLiteral("LabelClearHistory"));
    LabelClearHistory->setCursor(Qt::PointingHandCursor);
    LabelClearHistory->setStyleSheet(QStringLiteral("color: green; text-decoration: underline;"));
    LabelClearHistory->installEventFilter(this);

    ButtonOk = MakeButton(this, QStringLiteral("登录"), QStringLiteral("ButtonOk"));
    ButtonCancel = MakeButton(this, QStringLiteral("取消"), QStringLiteral("ButtonCancel"));
    ButtonNewRegister = MakeButton(this, QStringLiteral("注册使用"), QStringLiteral("ButtonNewRegister"));
    ButtonDemo = MakeButton(this, QStringLiteral("官方演示"), QStringLiteral("ButtonDemo"));
    // Enter is handled by FormKeyDown, not by a default button.
    for (QPushButton* b : {ButtonOk, ButtonCancel, ButtonNewRegister, ButtonDemo}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    auto* form = new QFormLayout;
    AddRow(form, QStringLiteral("企业编号"), ComboBoxCompanyCode);
    AddRow(form, QStringLiteral("用户名"), ComboBoxEmployeeName);
    AddRow(form, QStringLiteral("登录密码"), EditPassword);
    AddRow(form, QStringLiteral("优选线路"), ComboBoxLine);
    auto* options = new QHBoxLayout;
    options->addWidget(CheckBoxSavePassword);
    options->addStretch(1);
    options->addWidget(LabelClearHistory);
    form->addRow(QString(), options);
    form->addRow(QString(), LabelSavePasswordHint);

    auto* root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addSpacing(8);
    root->addLayout(ButtonRow({ButtonOk, ButtonCancel}, Qt::AlignHCenter));
    root->addLayout(ButtonRow({ButtonNewRegister, ButtonDemo}, Qt::AlignHCenter));

    ConnectGuarded(ButtonOk, &QPushButton::clicked, this, &TFormLogin::ButtonOkClick);
    ConnectGuarded(ButtonCancel, &QPushButton::clicked, this, &TFormLogin::ButtonCancelClick);
    ConnectGuarded(ButtonDemo, &QPushButton::clicked, this, &TFormLogin::ButtonDemoClick);
    ConnectGuarded(ButtonNewRegister, &QPushButton::clicked, this, &TFormLogin::LabelNewRegisterClick);

    setTabOrder(ComboBoxCompanyCode, ComboBoxEmployeeName);
    setTabOrder(ComboBoxEmployeeName, EditPassword);
    setTabOrder(EditPassword, CheckBoxSavePassword);
    setTabOrder(CheckBoxSavePassword, ButtonOk);
    setTabOrder(ButtonOk, ButtonCancel);
    setTabOrder(ButtonCancel, ButtonNewRegister);
    setTabOrder(ButtonNewRegister, ButtonDemo);

    LoadSettings();
    adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TFormLogin::~TFormLogin() {
    // Nothing may escape a destructor; a settings file that cannot be written loses only the history.
    RunGuarded([this] { SaveSettings(); });
}

void TFormLogin::SetServerListParam(const QString& Param) { serverListParam() = Param; }
QString TFormLogin::ServerListParam() { return serverListParam(); }
QString TFormLogin::SignInName() { return signInName(); }
void TFormLogin::ClearSignInName() { signInName().clear(); }
void TFormLogin::SetAutoDemo(bool AutoDemo) { autoDemo() = AutoDemo; }
void TFormLogin::SetRemovableDriveTest(std::function<bool()> Test) { removableTest() = std::move(Test); }

bool TFormLogin::OnRemovableDrive() const {
    if (removableTest())
        return removableTest()();
    return IsOnRemovableDrive(QCoreApplication::applicationFilePath());
}

QString TFormLogin::BuiltInServerList(const QString& Line) {
    // Deployment settings of the platform; a [ServerLines] entry of the settings file replaces them.
    const QString configured = ReadConfig(QStringLiteral("ServerLines"), Line);
    if (!configured.isEmpty())
        return configured;
    if (Line == QStringLiteral("自动"))
        return QStringLiteral("kvo1.rongxiu.example:10001,kvo2.rongxiu.example:10021");
    if (Line == QStringLiteral("中国电信"))
        return QStringLiteral("192.0.2.11:10001,192.0.2.12:10021");
    if (Line == QStringLiteral("中国联通"))
        return QStringLiteral("198.51.100.11:10001,198.51.100.12:10021");
    if (Line == QStringLiteral("中国移动"))
        return QStringLiteral("203.0.113.11:10001");
    return QString();
}

QString TFormLogin::ServerListFor(const QString& Line, const QString& Param, std::mt19937& Random) {
    if (!Param.isEmpty())
        return Param;
    QStringList rest = BuiltInServerList(Line).split(QChar(u','), Qt::SkipEmptyParts);
    QStringList picked;
    while (!rest.isEmpty()) {
        std::uniform_int_distribution<qsizetype> pick(0, rest.size() - 1);
        picked.append(rest.takeAt(pick(Random)).trimmed());
    }
    return picked.join(QChar(u','));
}

QString TFormLogin::PasswordAccount() const {
    return ComboBoxCompanyCode->currentText().trimmed() + QChar(u'/') + ComboBoxEmployeeName->currentText().trimmed();
}

QString TFormLogin::LegacyScrambleKey() const {
    const QString key = ReadConfig(kLogin, QStringLiteral("ScrambleKey"));
    return key.isEmpty() ? kDefaultScrambleKey : key;
}

void TFormLogin::UpdateSavePasswordOffer() {
    QString why;
    const bool available = !FRemovable && TPasswordStore::Instance().Available(&why);
    CheckBoxSavePassword->setEnabled(available);
    if (!available)
        CheckBoxSavePassword->setChecked(false);
    CheckBoxSavePassword->setToolTip(available ? QString() : why);
    LabelSavePasswordHint->setText(why);
    LabelSavePasswordHint->setVisible(!available && !FRemovable && !why.isEmpty());
}

void TFormLogin::LoadSettings() {
    FRemovable = OnRemovableDrive();
    if (FRemovable) {
        fillCombo(ComboBoxCompanyCode, {}, QString());
        fillCombo(ComboBoxEmployeeName, {}, QString());
        EditPassword->clear();
        CheckBoxSavePassword->setChecked(false);
        CheckBoxSavePassword->hide();
        LabelClearHistory->hide();
        LabelSavePasswordHint->hide();
        ComboBoxCompanyCode->setFocus();
        return;
    }
    fillCombo(ComboBoxCompanyCode, historyItems(ReadConfig(kLogin, QStringLiteral("HistoryCompanyCode"))),
              ReadConfig(kLogin, QStringLiteral("CompanyCode")));
    fillCombo(ComboBoxEmployeeName, historyItems(ReadConfig(kLogin, QStringLiteral("HistoryEmployeeNames"))),
              ReadConfig(kLogin, QStringLiteral("EmployeeName")));
    const int line = ComboBoxLine->findText(ReadConfig(kLogin, QStringLiteral("Line")));
    ComboBoxLine->setCurrentIndex(line < 0 ? 0 : line);

    UpdateSavePasswordOffer();
    const bool save = ReadConfig(kLogin, QStringLiteral("SavePassword")).compare(u"True", Qt::CaseInsensitive) == 0;
    QString password;
    if (save && CheckBoxSavePassword->isEnabled())
        password = TPasswordStore::Instance().Read(PasswordAccount());
    // A password an older client kept scrambled in the settings file moves to the secret store
    // (when there is one) and leaves the file either way.
    const QString legacy = ReadConfig(kLogin, QStringLiteral("Password"));
    if (!legacy.isEmpty()) {
        const QString plain = UnscrambleText(legacy, LegacyScrambleKey());
        if (password.isEmpty())
            password = plain;
        if (save && CheckBoxSavePassword->isEnabled())
            TPasswordStore::Instance().Write(PasswordAccount(), plain, nullptr);
        WriteConfig(kLogin, QStringLiteral("Password"), QString());
    }
    CheckBoxSavePassword->setChecked(save && CheckBoxSavePassword->isEnabled());
    EditPassword->setText(password);

    if (!ComboBoxCompanyCode->currentText().isEmpty())
        EditPassword->setFocus();
    else
        ComboBoxCompanyCode->setFocus();
}

void TFormLogin::SaveSettings() {
    if (result() != QDialog::Accepted || FRemovable)
        return;
    WriteConfig(kLogin, QStringLiteral("CompanyCode"), ComboBoxCompanyCode->currentText());
    WriteConfig(kLogin, QStringLiteral("EmployeeName"), ComboBoxEmployeeName->currentText());
    WriteConfig(kLogin, QStringLiteral("Line"), ComboBoxLine->currentText());
    WriteConfig(kLogin, QStringLiteral("HistoryCompanyCode"), historyText(ComboBoxCompanyCode));
    WriteConfig(kLogin, QStringLiteral("HistoryEmployeeNames"), historyText(ComboBoxEmployeeName));
    // The password itself never goes into the settings file.
    WriteConfig(kLogin, QStringLiteral("Password"), QString());
    bool saved = false;
    if (CheckBoxSavePassword->isChecked() && CheckBoxSavePassword->isEnabled())
        saved = TPasswordStore::Instance().Write(PasswordAccount(), EditPassword->text(), nullptr);
    else
        TPasswordStore::Instance().Remove(PasswordAccount());
    WriteConfig(kLogin, QStringLiteral("SavePassword"), saved ? QStringLiteral("True") : QStringLiteral("False"));
}

void TFormLogin::ConnectServer() {
    static std::mt19937 random{std::random_device{}()};
    const QString list = ServerListFor(ComboBoxLine->currentText(), serverListParam(), random);
    for (const QString& entry : list.split(QChar(u','))) {
        const QString server = entry.trimmed();
        if (server.isEmpty())
            continue;
        if (FDmGlobal->Connect(server))
            return;
    }
    throw EKvoError(QStringLiteral("无法连接服务器。"));
}

void TFormLogin::ButtonOkClick() {
    THourGlass hourGlass;
    for (QComboBox* box : {ComboBoxCompanyCode, ComboBoxEmployeeName})
        box->setEditText(box->currentText().trimmed());
    EditPassword->setText(EditPassword->text().trimmed());

    const QString company = ComboBoxCompanyCode->currentText();
    const QString user = ComboBoxEmployeeName->currentText();
    if (company.isEmpty()) {
        ComboBoxCompanyCode->setFocus();
        throw EKvoError(QStringLiteral("请填写企业编号"));
    }
    if (user.isEmpty()) {
        ComboBoxEmployeeName->setFocus();
        throw EKvoError(QStringLiteral("请填写用户名"));
    }
    if (EditPassword->text().isEmpty()) {
        EditPassword->setFocus();
        throw EKvoError(QStringLiteral("请填写密码"));
    }
    // The marker is a lock the kernel drops with its process, so a crashed copy leaves none.
    const QString marker = company + user;
    if (TSignInMarker::IsHeld(marker))
        throw EKvoError(QStringLiteral("同一用户名不能在本机重复登录"));

    ConnectServer();
    FDmGlobal->Login(company, user, EditPassword->text());

    if (!TSignInMarker::TryAcquire(marker))
        throw EKvoError(QStringLiteral("同一用户名不能在本机重复登录"));
    signInName() = marker;
    accept();
}

void TFormLogin::ButtonCancelClick() {
    reject();
}

void TFormLogin::ButtonDemoClick() {
    {
        THourGlass hourGlass;
        ConnectServer();
        QString company, user, password;
        FDmGlobal->RIOSystemWeb()->GetDemoAccount(company, user, password);
        FDmGlobal->Login(company, user, password);
    }
    accept();
    hide();
    ShowMessage(QStringLiteral("您已成功登录官方演示账套，如要建立自己的账套，请在前面的登录窗口处点击【注册使用】。") +
                QStringLiteral("\n\n") +
                QStringLiteral("强烈建议在使用过程中，点击各个界面的【使用帮助】，可以学习到一些实用的知识和技巧。"));
}

void TFormLogin::LabelNewRegisterClick() {
    {
        THourGlass hourGlass;
        ConnectServer();
    }
    if (!TPageRegistry::ShowDialog(QStringLiteral("TFormNewRegister"), this))
        ShowMessage(QStringLiteral("注册功能尚未提供，请联系平台客服开通企业账套。"));
    LoadSettings();
}

void TFormLogin::LabelClearHistoryClick() {
    TPasswordStore::Instance().Remove(PasswordAccount());
    fillCombo(ComboBoxCompanyCode, {}, QString());
    fillCombo(ComboBoxEmployeeName, {}, QString());
    ComboBoxLine->setCurrentIndex(0);
    EditPassword->clear();
    CheckBoxSavePassword->setChecked(false);
    ComboBoxCompanyCode->setFocus();
    for (const char16_t* key : {u"CompanyCode", u"EmployeeName", u"Line", u"HistoryCompanyCode",
                                u"HistoryEmployeeNames", u"Password"})
        WriteConfig(kLogin, QString::fromUtf16(key), QString());
    WriteConfig(kLogin, QStringLiteral("SavePassword"), QStringLiteral("False"));
}

void TFormLogin::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (focusWidget() == EditPassword)
            RunGuarded([this] { ButtonOkClick(); });
        else
            focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TFormLogin::eventFilter(QObject* watched, QEvent* event) {
    if (watched == LabelClearHistory && event->type() == QEvent::MouseButtonRelease) {
        RunGuarded([this] { LabelClearHistoryClick(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFormLogin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (autoDemo()) {
        autoDemo() = false;
        QTimer::singleShot(300, ButtonDemo, &QPushButton::click);
    }
}
