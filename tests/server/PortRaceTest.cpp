// A server with the push channel on a free pair of ports (port 0) whose push port another program
// takes between the probe and the bind: it binds another pair and serves every route it has,
// those its methods registered when it was made among them.

#include "tests/server/DemoServerFixture.h"

#include "tests/server/ServerClient.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

using namespace Qt::StringLiterals;
using namespace kvo;

namespace {

// Armed by the test: the next listener bound to a push port (…9) finds another program listening
// there first. The probe (a plain bind, without SO_REUSEADDR) is let through, as the other
// program would take the port only after it.
std::atomic<bool> takeNextPushPort{false};
std::atomic<int> takenBy{-1};

} // namespace

// Every bind of this program passes here (the library's included); unarmed it only passes on.
extern "C" int bind(int fd, const sockaddr* addr, socklen_t len) {
    using Bind = int (*)(int, const sockaddr*, socklen_t);
    static const Bind real = reinterpret_cast<Bind>(::dlsym(RTLD_NEXT, "bind"));
    if (takeNextPushPort.load() && addr && addr->sa_family == AF_INET) {
        int reuse = 0;
        socklen_t size = sizeof reuse;
        ::getsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, &size);
        const int port = ntohs(reinterpret_cast<const sockaddr_in*>(addr)->sin_port);
        if (reuse != 0 && port % 10 == 9 && takeNextPushPort.exchange(false)) {
            const int other = ::socket(AF_INET, SOCK_STREAM, 0);
            if (real(other, addr, len) == 0 && ::listen(other, 1) == 0) takenBy = other;
        }
    }
    return real(fd, addr, len);
}

TEST(PortRace, APushPortTakenBeforeItsBindLeavesEveryRouteServed) {
    auto options = test::demoServerOptions();
    options.pushChannel = true;
    options.port = 0;
    takeNextPushPort = true;
    test::DemoServer server(options);
    takeNextPushPort = false;
    const int taken = takenBy.exchange(-1);
    ASSERT_GE(taken, 0) << "no push port was taken";
    sockaddr_in at{};
    socklen_t size = sizeof at;
    ::getsockname(taken, reinterpret_cast<sockaddr*>(&at), &size);
    EXPECT_NE(server->pushPort(), ntohs(at.sin_port));
    EXPECT_EQ(server->pushPort(), server->port() / 10 * 10 + 9);
    ::close(taken);
    httplib::Client push("127.0.0.1", server->pushPort());
    EXPECT_TRUE(push.Get("/")) << "the push channel listens on its port";

    // Each admin route answers in its own words (JSON), not the host's 404 for a path it lacks.
    httplib::Client http("127.0.0.1", server->port());
    const std::string token = "Bearer " + server->adminToken().toStdString();
    for (const char* path : {"/admin/push", "/admin/chat", "/admin/pay", "/admin/pay-o2o", "/admin/clock-in",
                             "/admin/member-register"}) {
        const auto res = http.Post(path, {{"Authorization", token}}, "{}", "application/json");
        ASSERT_TRUE(res) << path;
        EXPECT_TRUE(QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).isObject())
            << path << ": " << res->status << " " << res->body;
    }
    // And the services.
    const std::string call = test::soapRequest(soap::SystemWebService, u"GetDBServerDateTime"_s, {});
    EXPECT_EQ(test::postRaw(*server, soap::SystemWebService, call, u"GetDBServerDateTime"_s).status, 200);
}
