#pragma once

// The account dialogs of the main window and the login dialog: 更改密码, 在线用户 (with the
// forced sign-out), 操作日志, 手机星笺, 注册使用 and 重置管理员密码. RegisterAccountDialogs makes
// the main window's commands open them.

#include "platform/ui/FormBase.h"

#include <QDate>
#include <QString>

class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class TClientDataSet;
class TDataSource;
class TDBTreeView;
class TDmGlobal;
class TSumDBGrid;

// Registers every account, support and payment dialog under its class name.
void RegisterAccountDialogs();

class TFormChangePassword : public TFormBase {
    Q_OBJECT
public:
    TFormChangePassword(QWidget* Parent, TDmGlobal& Global);
    void SpeedButtonOkClick();

private:
    TDmGlobal& m_global;
    QLineEdit* m_editOldPassword;
    QLineEdit* m_editNewPassword;
    QLineEdit* m_editConfirmNewPassword;
};

class TFormOnlineUser : public TFormBase {
    Q_OBJECT
public:
    TFormOnlineUser(QWidget* Parent, TDmGlobal& Global);
    // Both lists again from the server.
    void LoadOnlineUsers();
    void ButtonKickClick();
    TClientDataSet* CdsPC() const { return m_cdsPC; }
    TClientDataSet* CdsMobile() const { return m_cdsMobile; }

private:
    TDmGlobal& m_global;
    TClientDataSet* m_cdsPC;
    TClientDataSet* m_cdsMobile;
    TSumDBGrid* m_grid1;
    TSumDBGrid* m_grid2;
    QPushButton* m_buttonKick;
};

class TFormEventLog : public TFormBase {
    Q_OBJECT
public:
    TFormEventLog(QWidget* Parent, TDmGlobal& Global);
    QDate Date() const;
    // The date's events, loaded at once.
    void SetDate(const QDate& Date);
    void ButtonPriorClick();
    void ButtonNextClick();
    TClientDataSet* CdsEventLog() const { return m_cdsEventLog; }

private:
    void LoadEvents();
    QDate Today() const;

    TDmGlobal& m_global;
    TClientDataSet* m_cdsEventLog;
    TDataSource* m_source;
    QDateEdit* m_dateTimePicker1;
    TDBTreeView* m_tree;
    TSumDBGrid* m_grid;
    bool m_settingDate = false;
};

class TFormMobileApp : public TFormBase {
    Q_OBJECT
public:
    TFormMobileApp(QWidget* Parent, TDmGlobal& Global);
    // The address the QR code holds.
    const QString& Url() const { return m_url; }

private:
    QString m_url;
};

class TFormNewRegister : public TFormBase {
    Q_OBJECT
public:
    TFormNewRegister(QWidget* Parent, TDmGlobal& Global);
    void ButtonOkClick();
    // The city menu: provinces sorted, then "其它", each with its cities.
    QMenu* CityMenu() const { return m_cityMenu; }

private:
    void BuildCityMenu();

    TDmGlobal& m_global;
    QMenu* m_cityMenu;
    QLineEdit* m_editCompanyName;
    QLineEdit* m_editProvinceCity;
    QLineEdit* m_editSaEmployeeName;
    QLineEdit* m_editSaPassword;
    QLineEdit* m_editSaPassword2;
    QLineEdit* m_editSaMobile;
    QLineEdit* m_editQQ;
};

class TFormResetSaPassword : public TFormBase {
    Q_OBJECT
public:
    TFormResetSaPassword(QWidget* Parent, TDmGlobal& Global);
    void ButtonSendVerifyCodeClick();
    void SpeedButtonOkClick();

private:
    TDmGlobal& m_global;
    QLineEdit* m_editSaName;
    QLineEdit* m_editSaMobile;
    QLineEdit* m_editVerifyCode;
    QPushButton* m_buttonSendVerifyCode;
};
