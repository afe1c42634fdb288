#include "toolkit/AccountDialogs.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/PageRegistry.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/DBTreeView.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/PayDialogs.h"
#include "toolkit/SumDBGrid.h"
#include "toolkit/SupportDialogs.h"

#include <qrencode.h>

#include <QApplication>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

template <class T> void registerDialog(const QString& name) {
    TPageRegistry::RegisterDialog(name, [](QWidget* parent) {
        if (!::DmGlobal) throw EKvoError(u"尚未连接服务器"_s);
        T dialog(parent, *::DmGlobal);
        ExecModal(dialog);
    });
}

QLabel* hint(QWidget* parent, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setStyleSheet(u"color: gray;"_s);
    return l;
}

QLineEdit* passwordEdit(QLineEdit* edit) {
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(30);
    return edit;
}

// Trims the edit in place and answers its text.
QString trimmed(QLineEdit* edit) {
    edit->setText(edit->text().trimmed());
    return edit->text();
}

[[noreturn]] void refuse(QWidget* control, const QString& text) {
    if (control) control->setFocus();
    throw EKvoError(text);
}

// A QR code of Text as a picture of about Size pixels (black modules on white).
QImage qrImage(const QString& Text, int Size) {
    const QByteArray utf8 = Text.toUtf8();
    QRcode* code = QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!code) return {};
    const int modules = code->width + 8;
    const int scale = qMax(1, Size / modules);
    QImage image(modules * scale, modules * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                p.fillRect((x + 4) * scale, (y + 4) * scale, scale, scale, Qt::black);
    p.end();
    QRcode_free(code);
    return image;
}

} // namespace

void RegisterAccountDialogs() {
    registerDialog<TFormChangePassword>(u"TFormChangePassword"_s);
    registerDialog<TFormOnlineUser>(u"TFormOnlineUser"_s);
    registerDialog<TFormEventLog>(u"TFormEventLog"_s);
    registerDialog<TFormMobileApp>(u"TFormMobileApp"_s);
    registerDialog<TFormNewRegister>(u"TFormNewRegister"_s);
    registerDialog<TFormResetSaPassword>(u"TFormResetSaPassword"_s);
    registerDialog<TFormPaySms>(u"TFormPaySms"_s);
    registerDialog<TFormFeedBack>(u"TFormFeedBack"_s);
    registerDialog<TFormQQHelp>(u"TFormQQHelp"_s);
}

// ---------------------------------------------------------------- 更改密码

TFormChangePassword::TFormChangePassword(QWidget* Parent, TDmGlobal& Global)
    : TFormBase(Parent), m_global(Global) {
    setObjectName(u"FormChangePassword"_s);
    setWindowTitle(u"更改密码"_s);
    SetEnterAsTab(true);
    m_editOldPassword = passwordEdit(Make<QLineEdit>(u"EditOldPassword"_s));
    m_editNewPassword = passwordEdit(Make<QLineEdit>(u"EditNewPassword"_s));
    m_editConfirmNewPassword = passwordEdit(Make<QLineEdit>(u"EditConfirmNewPassword"_s));
    auto* ok = MakeButton(u"SpeedButtonOk"_s, u"立即更改"_s, [this] { SpeedButtonOkClick(); });
    auto* cancel = MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { reject(); });
    auto* form = new QFormLayout;
    AddRow(form, u"旧密码"_s, m_editOldPassword);
    AddRow(form, u"新密码"_s, m_editNewPassword);
    AddRow(form, u"重输新密码"_s, m_editConfirmNewPassword);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(
        hint(this, u"请不要使用手机、座机、生日等容易被猜到的数字作为密码，最好是既有数字又有字母。"_s));
    layout->addLayout(ButtonRow({ok, cancel}));
}

void TFormChangePassword::SpeedButtonOkClick() {
    const QString oldPassword = trimmed(m_editOldPassword);
    const QString newPassword = trimmed(m_editNewPassword);
    const QString confirm = trimmed(m_editConfirmNewPassword);
    if (oldPassword.isEmpty()) refuse(m_editOldPassword, u"旧密码不能空白"_s);
    if (newPassword.isEmpty()) refuse(m_editNewPassword, u"新密码不能空白"_s);
    if (confirm != newPassword) refuse(m_editConfirmNewPassword, u"新密码和确认新密码不符"_s);
    if (newPassword.size() < 6) refuse(m_editNewPassword, u"新密码的长度至少需要6位"_s);
    if (newPassword.size() > 20) refuse(m_editNewPassword, u"新密码的长度不能超过20位"_s);
    m_global.RIOSystemWeb()->ChangePassword(m_global.LoginId(), oldPassword, newPassword);
    ShowMessage(u"密码更改成功"_s);
    accept();
}

// ---------------------------------------------------------------- 在线用户

TFormOnlineUser::TFormOnlineUser(QWidget* Parent, TDmGlobal& Global) : TFormBase(Parent), m_global(Global) {
    setObjectName(u"FormOnlineUser"_s);
    setWindowTitle(u"在线用户"_s);
    auto declare = [this](const QString& name) {
        TClientDataSet* cds =
            DeclareDataSet(this, name,
                           {
                               {u"Sequence", u"序号", ftInteger},
                               {u"EmployeeName", u"用户姓名", ftWideString, 30},
                               {u"LoginTime", u"登录时间", ftDateTime, 0, 0, u"yyyy-mm-dd hh:nn"},
                           });
        cds->CreateDataSet();
        return cds;
    };
    m_cdsPC = declare(u"CdsPC"_s);
    m_cdsMobile = declare(u"CdsMobile"_s);
    auto grid = [this](const QString& name, TClientDataSet* cds, QGroupBox* box) {
        auto* source = new TDataSource(this);
        source->setDataSet(cds);
        auto* g = Make<TSumDBGrid>(name, box);
        g->setReadOnly(true);
        g->setDataSource(source);
        return g;
    };
    auto* boxPC = Make<QGroupBox>(u"GroupBoxPC"_s);
    boxPC->setTitle(u" PC星笺  "_s);
    auto* boxMobile = Make<QGroupBox>(u"GroupBoxMobile"_s);
    boxMobile->setTitle(u" 手机星笺  "_s);
    m_grid1 = grid(u"SumDBGrid1"_s, m_cdsPC, boxPC);
    m_grid2 = grid(u"SumDBGrid2"_s, m_cdsMobile, boxMobile);
    m_buttonKick = MakeButton(
        u"ButtonKick"_s, u"强制下线"_s, [this] { ButtonKickClick(); }, boxPC);
    auto* pcLayout = new QVBoxLayout(boxPC);
    pcLayout->addWidget(m_grid1);
    pcLayout->addLayout(ButtonRow({m_buttonKick}));
    (new QVBoxLayout(boxMobile))->addWidget(m_grid2);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(boxPC);
    layout->addWidget(boxMobile);
    resize(720, 420);
    LoadOnlineUsers();
}

void TFormOnlineUser::LoadOnlineUsers() {
    for (TClientDataSet* cds : {m_cdsPC, m_cdsMobile}) {
        cds->setIndexFieldNames(QString());
        cds->EmptyDataSet();
    }
    TClientDataSet online;
    online.setData(UnpackVariant(m_global.RIOSystemWeb()->GetOnlineUser(m_global.LoginId())).toByteArray());
    online.setIndexFieldNames(u"LoginTime"_s);
    for (online.First(); !online.Eof(); online.Next()) {
        if (online.FieldByName(u"UserType"_s)->AsString() != u"内部员工") continue;
        const QString device = online.FieldByName(u"Device"_s)->AsString();
        TClientDataSet* to = device == u"WINDOWS" ? m_cdsPC : device == u"BROWSER" ? m_cdsMobile : nullptr;
        if (!to) continue;
        to->Append();
        to->FieldByName(u"Sequence"_s)->setAsInteger(to->RecordCount() + 1);
        to->FieldByName(u"LoginTime"_s)->setValue(online.FieldByName(u"LoginTime"_s)->Value());
        to->FieldByName(u"EmployeeName"_s)->setAsString(online.FieldByName(u"EmployeeName"_s)->AsString());
        to->Post();
    }
    for (TClientDataSet* cds : {m_cdsPC, m_cdsMobile}) {
        cds->MergeChangeLog();
        cds->setIndexFieldNames(u"Sequence"_s);
        cds->First();
    }
    m_buttonKick->setEnabled(!m_cdsPC->IsEmpty());
    m_grid1->AutoColWidth();
    m_grid2->AutoColWidth();
}

void TFormOnlineUser::ButtonKickClick() {
    if (!m_global.IsSa() && !m_global.IsAssistant()) throw EKvoError(u"没有管理员的权限"_s);
    if (m_cdsPC->IsEmpty()) return;
    const QString name = m_cdsPC->FieldByName(u"EmployeeName"_s)->AsString();
    if (name.compare(m_global.EmployeeName(), Qt::CaseInsensitive) == 0)
        throw EKvoError(u"不能强制自己下线"_s);
    if (!MessageBoxQuestion(u"确定要强制 "_s + name + u" 下线吗?"_s)) return;
    m_global.RIOSystemWeb()->KickOnlineUser(m_global.LoginId(), name, u"WINDOWS"_s);
    LoadOnlineUsers();
}

// ---------------------------------------------------------------- 操作日志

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
    LoadEvents();
}

void TFormEventLog::LoadEvents() {
    const THourGlass hourGlass;
    const QDate day = Date();
    const QString filter = u"(AppendTime >= '"_s + day.toString(u"yyyy-MM-dd"_s) +
                           u"') and (AppendTime < '"_s + day.addDays(1).toString(u"yyyy-MM-dd"_s) + u"')"_s;
    m_cdsEventLog->setData(
        UnpackVariant(m_global.RIOErpWeb()->GetEventLog(m_global.LoginId(), filter)).toByteArray());
    m_grid->AutoColWidth();
    m_tree->setGroupFields(u"EventType"_s);
    m_tree->Refresh();
}

void TFormEventLog::ButtonPriorClick() {
    if (Date() <= Today().addDays(-30)) throw EKvoError(u"日期不能小于30天前"_s);
    SetDate(Date().addDays(-1));
}

void TFormEventLog::ButtonNextClick() {
    if (Date() >= Today()) throw EKvoError(u"日期不能大于今天"_s);
    SetDate(Date().addDays(1));
}

// ---------------------------------------------------------------- 手机星笺

TFormMobileApp::TFormMobileApp(QWidget* Parent, TDmGlobal& Global) : TFormBase(Parent) {
    setObjectName(u"FormMobileApp"_s);
    setWindowTitle(u"手机星笺"_s);
    // The companion's download address: a deployment setting, else the server's download folder.
    m_url = ReadConfig(u"KvoMain"_s, u"MobileAppUrl"_s);
    if (m_url.isEmpty()) m_url = Global.RIOSystemWeb()->GetDownloadPath() + u"KvoMobile.apk"_s;
    auto* picture = Make<QLabel>(u"ImageQRCode"_s);
    picture->setPixmap(QPixmap::fromImage(qrImage(m_url, 220)));
    picture->setAlignment(Qt::AlignCenter);
    auto* help = MakeButton(u"ButtonHelp"_s, u"使用帮助"_s, [&Global] { Global.ShowHelpDoc(u"手机星笺"_s); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"用微信扫一扫下面的二维码，添加官方公众号，即可使用手机星笺。"_s, this));
    layout->addWidget(picture);
    layout->addWidget(
        hint(this, u"机器人程序每天会根据各人的权限设置，自动通过微信推送相应的管理报表及报警数据。"_s));
    layout->addLayout(ButtonRow({help}));
}

// ---------------------------------------------------------------- 注册使用

TFormNewRegister::TFormNewRegister(QWidget* Parent, TDmGlobal& Global) : TFormBase(Parent), m_global(Global) {
    setObjectName(u"FormNewRegister"_s);
    setWindowTitle(u"注册使用"_s);
    SetEnterAsTab(true);
    m_editCompanyName = Make<QLineEdit>(u"EditCompanyName"_s);
    m_editCompanyName->setMaxLength(60);
    m_editProvinceCity = Make<QLineEdit>(u"EditProvinceCity"_s);
    m_editProvinceCity->setReadOnly(true);
    m_editSaEmployeeName = Make<QLineEdit>(u"EditSaEmployeeName"_s);
    m_editSaEmployeeName->setMaxLength(30);
    m_editSaPassword = passwordEdit(Make<QLineEdit>(u"EditSaPassword"_s));
    m_editSaPassword2 = passwordEdit(Make<QLineEdit>(u"EditSaPassword2"_s));
    m_editSaMobile = Make<QLineEdit>(u"EditSaMobile"_s);
    m_editQQ = Make<QLineEdit>(u"EditQQ"_s);
    m_cityMenu = new QMenu(this);
    m_cityMenu->setObjectName(u"PopupMenuCity"_s);
    auto* choose = MakeButton(u"ButtonProvinceCity"_s, u"..."_s, [this] {
        m_cityMenu->popup(m_editProvinceCity->mapToGlobal(QPoint(0, m_editProvinceCity->height())));
    });
    auto* city = new QHBoxLayout;
    city->addWidget(m_editProvinceCity);
    city->addWidget(choose);
    auto* form = new QFormLayout;
    AddRow(form, u"企业全称:"_s, m_editCompanyName);
    form->addRow(
        QString(),
        hint(
            this,
            u"为了最大限度保护你的权益，请确保企业全称和营业执照相一致，任何虚假的注册将不受保护，可能随时被删除。"_s));
    form->addRow(u"所属城市:"_s, city);
    AddRow(form, u"管理员姓名:"_s, m_editSaEmployeeName);
    form->addRow(QString(), hint(this, u"请指定一个管理员，只有管理员才能使用高级管理功能。"_s));
    AddRow(form, u"管理员密码:"_s, m_editSaPassword);
    AddRow(form, u"重输密码:"_s, m_editSaPassword2);
    form->addRow(
        QString(),
        hint(this, u"请不要使用手机、座机、生日等容易被猜到的数字作为密码，最好是既有数字又有字母。"_s));
    AddRow(form, u"管理员手机:"_s, m_editSaMobile);
    form->addRow(QString(), hint(this, u"请输入有效的手机号码，它是日后找回密码的唯一途径。"_s));
    AddRow(form, u"管理员QQ:"_s, m_editQQ);
    auto* ok = MakeButton(u"ButtonOk"_s, u"立即注册"_s, [this] { ButtonOkClick(); });
    auto* cancel = MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { reject(); });
    auto* help = MakeButton(u"ButtonHelp"_s, u"使用帮助"_s, [this] { m_global.ShowHelpDoc(u"注册使用"_s); });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(ButtonRow({help, ok, cancel}));
    BuildCityMenu();
    m_editCompanyName->setFocus();
}

void TFormNewRegister::BuildCityMenu() {
    QStringList entries = GetProvinceCities().split(u',', Qt::SkipEmptyParts);
    entries.sort();
    entries << u"其它:其它"_s;
    for (const QString& entry : entries) {
        const QString province = entry.section(u':', 0, 0);
        QStringList cities = entry.section(u':', 1).split(u'/', Qt::SkipEmptyParts);
        cities.sort();
        QMenu* sub = m_cityMenu->addMenu(province);
        for (const QString& c : cities)
            sub->addAction(c, this,
                           [this, province, c] { m_editProvinceCity->setText(province + u' ' + c); });
    }
}

void TFormNewRegister::ButtonOkClick() {
    if (trimmed(m_editCompanyName).isEmpty()) refuse(m_editCompanyName, u"请填写企业全称"_s);
    if (trimmed(m_editProvinceCity).isEmpty()) refuse(m_editProvinceCity, u"请填写所属城市"_s);
    if (trimmed(m_editSaEmployeeName).isEmpty()) refuse(m_editSaEmployeeName, u"请填写管理员姓名"_s);
    const QString password = trimmed(m_editSaPassword);
    if (password.size() < 6) refuse(m_editSaPassword, u"管理员密码长度至少需要6位"_s);
    if (password.size() > 20) refuse(m_editSaPassword, u"管理员密码长度不能超过20位"_s);
    if (trimmed(m_editSaPassword2) != password) refuse(m_editSaPassword2, u"管理员密码和重输密码不一致"_s);
    if (!IsMobile(trimmed(m_editSaMobile))) refuse(m_editSaMobile, u"请填写正确的管理员手机"_s);
    const QString provinceCity = m_editProvinceCity->text();
    const QString province = provinceCity.section(u' ', 0, 0);
    const QString city = provinceCity.section(u' ', 1);
    const QString name = m_editSaEmployeeName->text();
    const QString code = m_global.RIOSystemWeb()->RegisterCompany(
        province, city, m_editCompanyName->text(), name, u"管理部"_s, password, m_editSaMobile->text(),
        trimmed(m_editQQ), QString());
    raise();
    activateWindow();
    ShowMessage(u"注册成功，请牢记你的企业编号："_s + code);
    WriteConfig(u"Login"_s, u"CompanyCode"_s, code);
    WriteConfig(u"Login"_s, u"EmployeeName"_s, name);
    WriteConfig(u"Login"_s, u"Password"_s, QString());
    WriteConfig(u"Login"_s, u"SavePassword"_s, u"False"_s);
    accept();
}

// ---------------------------------------------------------------- 重置管理员密码

TFormResetSaPassword::TFormResetSaPassword(QWidget* Parent, TDmGlobal& Global)
    : TFormBase(Parent), m_global(Global) {
    setObjectName(u"FormResetSaPassword"_s);
    setWindowTitle(u"重置管理员密码"_s);
    SetEnterAsTab(true);
    m_editSaName = Make<QLineEdit>(u"EditSaName"_s);
    m_editSaMobile = Make<QLineEdit>(u"EditSaMobile"_s);
    m_editVerifyCode = Make<QLineEdit>(u"EditVerifyCode"_s);
    m_buttonSendVerifyCode =
        MakeButton(u"ButtonSendVerifyCode"_s, u"发送验证码"_s, [this] { ButtonSendVerifyCodeClick(); });
    auto* ok = MakeButton(u"SpeedButtonOk"_s, u"立即重置"_s, [this] { SpeedButtonOkClick(); });
    auto* cancel = MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { reject(); });
    auto* code = new QHBoxLayout;
    code->addWidget(m_editVerifyCode);
    code->addWidget(m_buttonSendVerifyCode);
    auto* form = new QFormLayout;
    form->addRow(QString(), hint(this, u"请输入注册登记时预留的系统管理员信息"_s));
    AddRow(form, u"管理员姓名"_s, m_editSaName);
    AddRow(form, u"管理员手机号码"_s, m_editSaMobile);
    form->addRow(u"验证码"_s, code);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    for (const char16_t* text :
         {u"当系统管理员忘记密码时，其他员工可以使用本功能，帮助管理员重置密码。",
          u"新密码随机生成，并以短信的形式发送到管理员的手机上。", u"请在管理员要求的情况下才使用本功能。"})
        layout->addWidget(hint(this, QString::fromUtf16(text)));
    layout->addLayout(ButtonRow({ok, cancel}));
}

void TFormResetSaPassword::ButtonSendVerifyCodeClick() {
    if (!IsMobile(trimmed(m_editSaMobile))) refuse(m_editSaMobile, u"手机号码格式不正确"_s);
    m_global.RIOErpWeb()->CreateVerifyCode(m_global.LoginId(), m_editSaMobile->text());
    ShowMessage(u"验证码发送成功"_s);
    m_buttonSendVerifyCode->setEnabled(false);
}

void TFormResetSaPassword::SpeedButtonOkClick() {
    if (m_global.IsSa())
        throw EKvoError(u"普通用户才能使用本功能。管理员用户请使用系统右上角的其他功能，更改密码"_s);
    if (trimmed(m_editSaName).isEmpty()) refuse(m_editSaName, u"管理员姓名不能空白"_s);
    if (!IsMobile(trimmed(m_editSaMobile))) refuse(m_editSaMobile, u"手机号码格式不正确"_s);
    if (trimmed(m_editVerifyCode).isEmpty()) refuse(m_editVerifyCode, u"验证码不能空白"_s);
    m_global.RIOSystemWeb()->ResetSaPassword(m_global.LoginId(), m_editSaName->text(), m_editSaMobile->text(),
                                             m_editVerifyCode->text());
    ShowMessage(u"管理员密码重置成功"_s);
    accept();
}
