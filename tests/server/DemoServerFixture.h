#pragma once

// A stand-in server with the demo company on a free loopback port, for tests of the server and
// of everything that talks to it. The seeded users get the passwords below.

#include "server/DemoCompany.h"
#include "server/KvoServer.h"

#include <QString>

using namespace Qt::StringLiterals;

namespace kvo::test {

inline const QString AdminPassword = u"admin-pw-1"_s;
inline const QString AssistantPassword = u"zm-pw-22"_s;
inline const QString ShopPassword = u"lm-pw-333"_s;
inline const QString SegPassword = u"zq-pw-4444"_s;

inline server::ServerOptions demoServerOptions() {
    server::ServerOptions o;
    namespace dc = server::demo_company;
    o.seedPasswords = {{dc::Admin, AdminPassword},
                       {dc::Assistant, AssistantPassword},
                       {dc::ShopAssistant, ShopPassword},
                       {dc::SegAssistant, SegPassword}};
    o.passwordIterations = 1000; // the hash construction is the same; tests need not wait for it
    return o;
}

// 赛格店 is closed ("禁用") in the demo company, and the server refuses its users the work of a
// shop. A test that has 赵强 act as another shop's user opens his shop first.
inline void OpenSegShop(server::KvoServer& s) {
    namespace dc = server::demo_company;
    s.db().exec(u"UPDATE AddressBook SET State = '启用' WHERE CompanyCode = ? AND AddressBookId = ?"_s,
                {dc::CompanyCode, dc::SegNodeId});
}

// Started on construction, stopped on destruction.
class DemoServer {
public:
    explicit DemoServer(server::ServerOptions options = demoServerOptions()) : m_server(std::move(options)) {
        m_server.start();
    }
    server::KvoServer& operator*() { return m_server; }
    server::KvoServer* operator->() { return &m_server; }

private:
    server::KvoServer m_server;
};

} // namespace kvo::test
