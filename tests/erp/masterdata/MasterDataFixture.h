#pragma once

// What the master-data tests share: a fresh stand-in server with the demo company (its products
// and services included) per test, a global login object signed in as a chosen user, message
// boxes answered from a list, and errors of guarded actions recorded.

#include "core/DmGlobal.h"
#include "platform/base/Errors.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/ModalSeam.h"
#include "server/DemoProducts.h"
#include "tests/server/DemoServerFixture.h"
#include "tests/support/Printers.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <ostream>

using namespace Qt::StringLiterals;

namespace kvo::test {

namespace dc = kvo::server::demo_company;
namespace dp = kvo::server::demo_products;

// The text an action raises; "<no error>" when it raises nothing.
inline QString ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EKvoError& e) {
        return e.message();
    }
    return u"<no error>"_s;
}

class TMasterDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        server::ServerOptions options = Options();
        options.downloadDir = makeTempDir();
        Server = std::make_unique<DemoServer>(options);
        m_previousHandler = SetApplicationErrorHandler([this](const std::exception& e) {
            const auto* k = dynamic_cast<const EKvoError*>(&e);
            Errors.append(k ? k->message() : QString::fromUtf8(e.what()));
        });
        m_modal = std::make_unique<TScopedModalResponder>(
            [this](const TMessageRequest& r) {
                Questions.append(r.Text);
                if (Answers.empty()) return QMessageBox::Ok;
                const QMessageBox::StandardButton b = Answers.front();
                Answers.pop_front();
                return b;
            },
            [this](QDialog& d) { return Dialogs ? Dialogs(d) : 0; },
            [this](const TFileRequest& r) { return Files ? Files(r) : QString(); });
        Global = SignIn(dc::Admin, AdminPassword);
    }
    void TearDown() override {
        Global.reset();
        m_modal.reset();
        SetApplicationErrorHandler(m_previousHandler);
    }

    // The server's options (a fixture with bills asks for days of history).
    virtual server::ServerOptions Options() const { return demoServerOptions(); }

    std::unique_ptr<TDmGlobal> SignIn(const QString& User, const QString& Password) {
        auto g = std::make_unique<TDmGlobal>();
        if (!g->Connect((*Server)->serverIp())) throw EKvoError(u"stand-in server not reachable"_s);
        g->Login(dc::CompanyCode, User, Password);
        return g;
    }

    // Shows a dialog or page as the active window, so the focus moves as it does for a user.
    static void ShowActive(QWidget* w) {
        w->show();
        QApplication::setActiveWindow(w);
        (void)QTest::qWaitForWindowActive(w, 2000);
    }

    // The server's calls since the last clear, without the heartbeat's.
    QStringList Calls() const { return (*Server)->callLog(); }
    void ClearCalls() { (*Server)->clearCallLog(); }

    std::unique_ptr<DemoServer> Server;
    std::unique_ptr<TDmGlobal> Global;
    QStringList Errors;
    QStringList Questions;                           // texts of the message boxes shown
    std::deque<QMessageBox::StandardButton> Answers; // given in order; OK when none is left
    std::function<int(QDialog&)> Dialogs;
    std::function<QString(const TFileRequest&)> Files;

private:
    TApplicationErrorHandler m_previousHandler;
    std::unique_ptr<TScopedModalResponder> m_modal;
};

} // namespace kvo::test
