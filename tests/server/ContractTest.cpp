// The contract between the client and the stand-in server: every method the client's service
// interfaces declare is served under its name with the same parameter names both ways, and a
// server method reads and answers only the parameters it declares.

#include "tests/server/DemoServerFixture.h"
#include "tests/server/ServerClient.h"

#include "core/KvoCrmWeb.h"
#include "core/KvoErpWeb.h"
#include "core/KvoSystemWeb.h"
#include "platform/soap/DeclaredMethods.h"
#include "platform/soap/SoapService.h"
#include "server/KvoServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

using kvo::server::KvoServer;
using kvo::server::MethodParams;
using kvo::soap::DeclaredMethod;

// Client methods whose server side belongs to work still to come ("IKvoErpWeb.GetSomething"),
// each with the reason. An entry comes off as soon as the server serves the method: the stale-entry
// test below fails until it does.
const std::map<QString, const char*> NotServedYet = {};

QString key(const QString& service, const QString& method) {
    return service + u'.' + method;
}

QString sorted(QStringList names) {
    std::sort(names.begin(), names.end());
    return u"("_s + names.join(u", "_s) + u')';
}

// The server's table by "IKvoErpWeb.getemployee" (the server matches names ignoring case).
std::map<QString, KvoServer::MethodEntry> serverTable(const KvoServer& server) {
    std::map<QString, KvoServer::MethodEntry> table;
    for (const KvoServer::MethodEntry& m : server.methods())
        table.emplace(key(m.service, m.method.toLower()), m);
    return table;
}

// Empty when the server serves the client's method as declared; otherwise what differs.
QString mismatch(const DeclaredMethod& client, const std::map<QString, KvoServer::MethodEntry>& table) {
    const auto it = table.find(key(client.interfaceName, client.method.toLower()));
    if (it == table.end()) return u"the stand-in server has no such method"_s;
    const KvoServer::MethodEntry& served = it->second;
    if (served.method != client.method) return u"the server spells it "_s + served.method;
    if (!served.params) return u"the server method declares no parameters"_s;
    QStringList problems;
    if (sorted(client.sent()) != sorted(served.params->in))
        problems << u"the client sends %1, the server reads %2"_s.arg(sorted(client.sent()),
                                                                      sorted(served.params->in));
    if (sorted(client.received()) != sorted(served.params->out))
        problems << u"the client reads back %1, the server answers %2"_s.arg(sorted(client.received()),
                                                                             sorted(served.params->out));
    return problems.join(u"; "_s);
}

TEST(ClientServerContract, EveryClientMethodIsServedWithTheSameParameters) {
    KvoServer server(kvo::test::demoServerOptions());
    const auto table = serverTable(server);
    int checked = 0;
    for (const DeclaredMethod& m : kvo::soap::declaredMethods()) {
        const QString name = key(m.interfaceName, m.method);
        if (NotServedYet.count(name)) continue;
        const QString problem = mismatch(m, table);
        EXPECT_TRUE(problem.isEmpty()) << name.toStdString() << ": " << problem.toStdString();
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST(ClientServerContract, EveryInterfaceListsItsMethodsOnce) {
    // The three interfaces register their methods as the program starts; none is missing and no
    // method is listed twice.
    std::map<QString, int> perInterface, perMethod;
    for (const DeclaredMethod& m : kvo::soap::declaredMethods()) {
        ++perInterface[m.interfaceName];
        ++perMethod[key(m.interfaceName, m.method)];
    }
    for (const auto* info : {&IKvoSystemWeb::Info, &IKvoErpWeb::Info, &IKvoCrmWeb::Info})
        EXPECT_GT(perInterface[info->name()], 0) << info->name().toStdString();
    for (const auto& [name, count] : perMethod)
        EXPECT_EQ(count, 1) << name.toStdString();
    // A parameter's direction comes from its declaration.
    const auto login = std::find_if(kvo::soap::declaredMethods().begin(), kvo::soap::declaredMethods().end(),
                                    [](const DeclaredMethod& m) { return m.method == u"Login"; });
    ASSERT_NE(login, kvo::soap::declaredMethods().end());
    EXPECT_EQ(login->sent(), (QStringList{u"CompanyCode"_s, u"EmployeeName"_s, u"Password"_s,
                                          u"ClientVersion"_s, u"Device"_s}));
    EXPECT_EQ(login->received(), (QStringList{u"LoginId"_s, u"LoginTime"_s}));
    EXPECT_FALSE(login->hasResult);
}

TEST(ClientServerContract, NoStaleEntryAmongTheMethodsNotServedYet) {
    KvoServer server(kvo::test::demoServerOptions());
    const auto table = serverTable(server);
    std::map<QString, bool> declared;
    for (const DeclaredMethod& m : kvo::soap::declaredMethods())
        declared[key(m.interfaceName, m.method)] = mismatch(m, table).isEmpty();
    for (const auto& [name, reason] : NotServedYet) {
        const auto it = declared.find(name);
        EXPECT_TRUE(it != declared.end()) << name.toStdString() << ": the client declares no such method";
        EXPECT_FALSE(it != declared.end() && it->second)
            << name.toStdString() << ": served now, take it off the list (" << reason << ")";
    }
}

TEST(ClientServerContract, ADeclaredMethodTakesTheClientsParametersAndNoOtherName) {
    KvoServer server(kvo::test::demoServerOptions());
    const auto change = serverTable(server).at(key(u"IKvoSystemWeb"_s, u"changepassword"_s));
    ASSERT_TRUE(change.params);
    EXPECT_EQ(sorted(change.params->in), u"(LoginId, NewPassword, OldPassword)"_s);
    EXPECT_TRUE(change.params->out.isEmpty());
    EXPECT_THROW(server.addDeclaredMethod(kvo::soap::SystemWebService, u"ChangePasswordTwice"_s,
                                          [](kvo::server::CallContext&) {}),
                 std::logic_error);
}

// A client of methods only this test registers on the system service.
class IProbe : public kvo::soap::SoapService {
public:
    explicit IProbe(const QString& serverIp)
        : SoapService(kvo::soap::SystemWebService.url(serverIp), kvo::soap::SystemWebService.nameSpace()) {}
    KVO_SOAP_METHOD(QString, ProbeReadsA, (QString, A), (QString, B))
    KVO_SOAP_METHOD(QString, ProbeReadsB, (QString, A), (QString, B))
    KVO_SOAP_METHOD(void, ProbeAnswersC, (QString, A), (Out<QString>, C))
    KVO_SOAP_METHOD(void, ProbeAnswersD, (QString, A), (Out<QString>, D))
};

TEST(ClientServerContract, ServerMethodsUseOnlyTheParametersTheyDeclare) {
    kvo::test::DemoServer server;
    const MethodParams declared{.in = {u"A"_s, u"B"_s}, .out = {u"C"_s}};
    auto reads = [](const char16_t* name) {
        return [name](kvo::server::CallContext& c) { c.setResult(kvo::soap::toSoap(c.text(name))); };
    };
    auto answers = [](const char16_t* name) {
        return [name](kvo::server::CallContext& c) {
            c.addOut(QString::fromUtf16(name), kvo::soap::toSoap(c.text(u"A")));
        };
    };
    // Declared with a name missing (B read, D answered): a fault of the server that names both.
    server->addMethod(kvo::soap::SystemWebService, u"ProbeReadsA"_s, declared, reads(u"a"));
    server->addMethod(kvo::soap::SystemWebService, u"ProbeReadsB"_s, {.in = {u"A"_s}}, reads(u"B"));
    server->addMethod(kvo::soap::SystemWebService, u"ProbeAnswersC"_s, declared, answers(u"C"));
    server->addMethod(kvo::soap::SystemWebService, u"ProbeAnswersD"_s, declared, answers(u"D"));

    IProbe probe(server->serverIp());
    EXPECT_EQ(probe.ProbeReadsA(u"x"_s, u"y"_s), u"x"_s); // names match ignoring case, as on the wire
    QString c;
    probe.ProbeAnswersC(u"z"_s, c);
    EXPECT_EQ(c, u"z"_s);
    EXPECT_EQ(kvo::test::faultText([&] { probe.ProbeReadsB(u"x"_s, u"y"_s); }),
              u"服务器内部错误：方法 ProbeReadsB 没有声明参数 B"_s);
    QString d;
    EXPECT_EQ(kvo::test::faultText([&] { probe.ProbeAnswersD(u"x"_s, d); }),
              u"服务器内部错误：方法 ProbeAnswersD 没有声明参数 D"_s);
    // The probe names no service, so it adds nothing to the client's declarations.
    for (const DeclaredMethod& m : kvo::soap::declaredMethods())
        EXPECT_FALSE(m.method.startsWith(u"Probe")) << m.method.toStdString();
}

} // namespace
