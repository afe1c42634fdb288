/*
 * Collects the data of a new company and its administrator, registers them on the server and
 * prepares the login settings for the first sign-in. The constructor builds the fields and the
 * city menu; ButtonOkClick checks the entries from top to bottom, sends them and shows the company
 * code it gets back. Settings are written only after the server has answered, so a failed
 * registration leaves them as they were.
 */
#include "toolkit/FormNewRegister.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/AccountDialogs.h"
#include "toolkit/SumDBGrid.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

using namespace account_dialogs;

TFormNewRegister::TFormNewRegister(QWidget* Parent, TDmGlobal& Global) : TFormBase(Parent), m_global(Global) {
    setObjectName(u"FormNewRegister"_s);
    setWindowTitle(u"注册使用"_s);
    SetEnterAsTab(true);
    m_editCompanyName = Make<QLineEdit>(u"EditCompanyName"_s);
    m_editCompanyName->setMaxLength(60);
    m_editProvinceCity = Make<QLineEdit>(u"EditProvinceCity"_s);
    // The city can only be picked from the menu, which ensures the "province city" form that
    // ButtonOkClick later splits.
    m_editProvinceCity->setReadOnly(true);
    m_editSaEmployeeName = Make<QLineEdit>(u"EditSaEmployeeName"_s);
    m_editSaEmployeeName->setMaxLength(30);
    m_editSaPassword = PasswordEdit(Make<QLineEdit>(u"EditSaPassword"_s));
    m_editSaPassword2 = PasswordEdit(Make<QLineEdit>(u"EditSaPassword2"_s));
    m_editSaMobile = Make<QLineEdit>(u"EditSaMobile"_s);
    m_editQQ = Make<QLineEdit>(u"EditQQ"_s);
    m_cityMenu = new QMenu(this);
    m_cityMenu->setObjectName(u"PopupMenuCity"_s);
    // Opens the menu directly below the city field, not below the button.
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
        Hint(
            this,
            u"为了最大限度保护你的权益，请确保企业全称和营业执照相一致，任何虚假的注册将不受保护，可能随时被删除。"_s));
    form->addRow(u"所属城市:"_s, city);
    AddRow(form, u"管理员姓名:"_s, m_editSaEmployeeName);
    form->addRow(QString(), Hint(this, u"请指定一个管理员，只有管理员才能使用高级管理功能。"_s));
    AddRow(form, u"管理员密码:"_s, m_editSaPassword);
    AddRow(form, u"重输密码:"_s, m_editSaPassword2);
    form->addRow(
        QString(),
        Hint(this, u"请不要使用手机、座机、生日等容易被猜到的数字作为密码，最好是既有数字又有字母。"_s));
    AddRow(form, u"管理员手机:"_s, m_editSaMobile);
    form->addRow(QString(), Hint(this, u"请输入有效的手机号码，它是日后找回密码的唯一途径。"_s));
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

// Expects comma-separated entries, each a province, a colon and its cities divided by slashes:
// "P:B/A" becomes submenu P with A and B.
void TFormNewRegister::BuildCityMenu() {
    QStringList entries = GetProvinceCities().split(u',', Qt::SkipEmptyParts);
    entries.sort();
    // Added after the sort so that it stays at the end.
    entries << u"其它:其它"_s;
    for (const QString& entry : entries) {
        const QString province = entry.section(u':', 0, 0);
        QStringList cities = entry.section(u':', 1).split(u'/', Qt::SkipEmptyParts);
        cities.sort();
        QMenu* sub = m_cityMenu->addMenu(province);
        // Province and city are captured by value, because the loop variables are gone when the
        // user clicks.
        for (const QString& c : cities)
            sub->addAction(c, this,
                           [this, province, c] { m_editProvinceCity->setText(province + u' ' + c); });
    }
}

// No check is followed by a return, so the method relies on Refuse not coming back; otherwise
// invalid data would reach the server.
void TFormNewRegister::ButtonOkClick() {
    if (Trimmed(m_editCompanyName).isEmpty()) Refuse(m_editCompanyName, u"请填写企业全称"_s);
    if (Trimmed(m_editProvinceCity).isEmpty()) Refuse(m_editProvinceCity, u"请填写所属城市"_s);
    if (Trimmed(m_editSaEmployeeName).isEmpty()) Refuse(m_editSaEmployeeName, u"请填写管理员姓名"_s);
    // Blanks at either end do not count towards the length and are not sent. Lengths 6 and 20 are
    // both accepted, and the repeated password is trimmed the same way before the comparison.
    const QString password = Trimmed(m_editSaPassword);
    if (password.size() < 6) Refuse(m_editSaPassword, u"管理员密码长度至少需要6位"_s);
    if (password.size() > 20) Refuse(m_editSaPassword, u"管理员密码长度不能超过20位"_s);
    if (Trimmed(m_editSaPassword2) != password) Refuse(m_editSaPassword2, u"管理员密码和重输密码不一致"_s);
    if (!IsMobile(Trimmed(m_editSaMobile))) Refuse(m_editSaMobile, u"请填写正确的管理员手机"_s);
    const QString provinceCity = m_editProvinceCity->text();
    // Cuts at the first blank only: the part before it is the province, everything after it the
    // city, even if that contains more blanks.
    const QString province = provinceCity.section(u' ', 0, 0);
    const QString city = provinceCity.section(u' ', 1);
    const QString name = m_editSaEmployeeName->text();
    // The returned code is the company number the user needs for signing in. An exception here
    // skips everything below and leaves the dialog open with its entries.
    const QString code = m_global.RIOSystemWeb()->RegisterCompany(
        province, city, m_editCompanyName->text(), name, u"管理部"_s, password, m_editSaMobile->text(),
        Trimmed(m_editQQ), QString());
    raise();
    activateWindow();
    ShowMessage(u"注册成功，请牢记你的企业编号："_s + code);
    // Code and name are stored so that they are at hand for the next login. The stored password is
    // emptied and the save option turned off, because anything remembered there belonged to an
    // earlier login.
    WriteConfig(u"Login"_s, u"CompanyCode"_s, code);
    WriteConfig(u"Login"_s, u"EmployeeName"_s, name);
    WriteConfig(u"Login"_s, u"Password"_s, QString());
    WriteConfig(u"Login"_s, u"SavePassword"_s, u"False"_s);
    accept();
}
