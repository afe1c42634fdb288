#pragma once

// What the sign-in and workspace tests share: the stand-in server with the demo company on
// loopback (with the push hub on its channel port), a fresh settings folder per test, a password
// store in memory, and answers to the dialogs and message boxes.

#include "core/DmGlobal.h"
#include "core/FormLogin.h"
#include "core/FormMain.h"
#include "core/PasswordStore.h"
#include "platform/base/Errors.h"
#include "platform/office/DefaultPrintStyles.h"
#include "platform/system/SignInMarker.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/ModalSeam.h"
#include "server/DemoCompany.h"
#include "server/KvoServer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Widgets.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMap>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace kvo::test {

inline const QString kAdminPw = u"admin-pw-1"_s;
inline const QString kZhangPw = u"zhang-pw-2"_s;
inline const QString kLiPw = u"li-pw-3"_s;
inline const QString kZhaoPw = u"zhao-pw-4"_s;

// The secret store kept in memory, as the desktop's would keep it.
class TMemoryPasswordStore : public TPasswordStore {
public:
    bool Available(QString* Why) override {
        if (Why) *Why = AvailableWhy;
        return IsAvailable;
    }
    QString Read(const QString& Account) override { return Entries.value(Account); }
    bool Write(const QString& Account, const QString& Password, QString*) override {
        if (!IsAvailable) return false;
        Entries.insert(Account, Password);
        return true;
    }
    void Remove(const QString& Account) override { Entries.remove(Account); }

    bool IsAvailable = true;
    QString AvailableWhy;
    QMap<QString, QString> Entries;
};

// The stand-in server with the demo company, started once per test program.
inline kvo::server::KvoServer& SharedDemoServer();

// Fresh settings folder, memory password store, the server list of the demo server, errors of
// guarded actions recorded instead of shown.
class TWorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Fills and clicks the login dialog (through its own handler, so a refusal raises).
    static void SignIn(TFormLogin& Dialog, const QString& Company, const QString& User,
                       const QString& Password);
    // A main window signed in as User of the demo company through its login dialog, its start
    // page shown; the message boxes on the way are answered OK (their texts kept in Notices) and
    // the errors of the start are forgotten (the start page's document is tested on its own).
    std::unique_ptr<TFormMain> SignedIn(const QString& User, const QString& Password);

    TMemoryPasswordStore* Store = nullptr;
    QStringList Errors;  // texts handed to the application-wide handler
    QStringList Notices; // texts of the message boxes SignedIn answered
    QString ConfigHome;
};

inline kvo::server::KvoServer& SharedDemoServer() {
    // A static object rather than a leaked one: it is stopped, its threads joined, at exit
    // before the statics it uses are destroyed.
    static kvo::server::KvoServer server([] {
        kvo::server::ServerOptions options;
        options.seedPasswords = {{kvo::server::demo_company::Admin, kAdminPw},
                                 {kvo::server::demo_company::Assistant, kZhangPw},
                                 {kvo::server::demo_company::ShopAssistant, kLiPw},
                                 {kvo::server::demo_company::SegAssistant, kZhaoPw}};
        options.passwordIterations = 1000;
        options.pushChannel = true;
        // The catalogue's print templates, which the demo company starts with as the program's.
        options.downloadDir = makeTempDir();
        WriteDefaultBillPrintStyles(options.downloadDir);
        return options;
    }());
    static const bool started = (server.start(), true);
    (void)started;
    return server;
}

inline void TWorkspaceTest::SetUp() {
    ConfigHome = makeTempDir();
    qputenv("XDG_CONFIG_HOME", ConfigHome.toLocal8Bit());
    auto store = std::make_unique<TMemoryPasswordStore>();
    Store = store.get();
    TPasswordStore::Install(std::move(store));
    TFormLogin::SetServerListParam(SharedDemoServer().serverIp());
    TFormLogin::SetRemovableDriveTest([] { return false; });
    SetApplicationErrorHandler([this](const std::exception& e) {
        const auto* k = dynamic_cast<const EKvoError*>(&e);
        Errors.append(k ? k->message() : QString::fromUtf8(e.what()));
    });
    SharedDemoServer().clearCallLog();
}

inline void TWorkspaceTest::TearDown() {
    SetApplicationErrorHandler({});
    TSignInMarker::ReleaseAll();
    TFormLogin::ClearSignInName();
    TFormLogin::SetServerListParam(QString());
    TFormLogin::SetRemovableDriveTest({});
    TPasswordStore::Install(nullptr);
}

inline void TWorkspaceTest::SignIn(TFormLogin& Dialog, const QString& Company, const QString& User,
                                   const QString& Password) {
    kvo::test::Child<QComboBox>(&Dialog, "ComboBoxCompanyCode")->setEditText(Company);
    kvo::test::Child<QComboBox>(&Dialog, "ComboBoxEmployeeName")->setEditText(User);
    kvo::test::Child<QLineEdit>(&Dialog, "EditPassword")->setText(Password);
    Dialog.ButtonOkClick();
}

inline std::unique_ptr<TFormMain> TWorkspaceTest::SignedIn(const QString& User, const QString& Password) {
    auto main = std::make_unique<TFormMain>();
    TScopedModalResponder answer(
        [this](const TMessageRequest& r) {
            Notices.append(r.Text);
            return QMessageBox::Ok;
        },
        [&](QDialog& d) {
            auto& login = dynamic_cast<TFormLogin&>(d);
            SignIn(login, kvo::server::demo_company::CompanyCode, User, Password);
            return login.result();
        });
    main->show();
    main->FormPaint();
    Errors.clear();
    return main;
}

} // namespace kvo::test
