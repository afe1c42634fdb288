#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <random>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDmGlobal;

// The sign-in dialog: company code, user name, password and server line; connects to the first
// server of the list that answers and signs the user in through the global login object.
class TFormLogin : public QDialog {
    Q_OBJECT
public:
    explicit TFormLogin(TDmGlobal* DmGlobal, QWidget* parent = nullptr);
    ~TFormLogin() override;

    void LoadSettings();
    void SaveSettings();
    void ConnectServer();
    void ButtonOkClick();
    void ButtonCancelClick();
    void ButtonDemoClick();
    void LabelNewRegisterClick();
    void LabelClearHistoryClick();

    // The server list of a line ("自动", "中国电信", "中国联通", "中国移动"): the built-in entries
    // in random order, or Param (the first command-line parameter) in its own order when it is
    // not empty. An unknown line gives an empty list.
    static QString ServerListFor(const QString& Line, const QString& Param, std::mt19937& Random);
    static QString BuiltInServerList(const QString& Line);

    // The first command-line parameter, set by the program entry.
    static void SetServerListParam(const QString& Param);
    static QString ServerListParam();

    // The sign-in marker name (company code + user name) remembered for the program's end;
    // empty when nobody signed in with a marker.
    static QString SignInName();
    static void ClearSignInName();

    // The dialog signs in to the demonstration company by itself once shown (unattended runs).
    static void SetAutoDemo(bool AutoDemo);

    // Whether the program file lies on a removable drive; tests may replace the test.
    static void SetRemovableDriveTest(std::function<bool()> Test);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString PasswordAccount() const;
    QString LegacyScrambleKey() const;
    bool OnRemovableDrive() const;
    void UpdateSavePasswordOffer();

    TDmGlobal* m_dmGlobal;
    QComboBox* m_comboBoxCompanyCode = nullptr;
    QComboBox* m_comboBoxEmployeeName = nullptr;
    QLineEdit* m_editPassword = nullptr;
    QComboBox* m_comboBoxLine = nullptr;
    QCheckBox* m_checkBoxSavePassword = nullptr;
    // Why "保存密码" is not offered (no secret store); hidden when it is.
    QLabel* m_labelSavePasswordHint = nullptr;
    QLabel* m_labelClearHistory = nullptr;
    QPushButton* m_buttonOk = nullptr;
    QPushButton* m_buttonCancel = nullptr;
    QPushButton* m_buttonNewRegister = nullptr;
    QPushButton* m_buttonDemo = nullptr;
    bool m_removable = false;
};
