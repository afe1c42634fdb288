// kvo-server: the stand-in for the platform's services, for the run command and for manual use.
//
//   kvo-server [--data DIR] [--host H] [--port N] [--no-push] [--accounts FILE] [--limit NAME=N]...
//   kvo-server [--data DIR] [--port N] --push COMPANY USER TEXT
//
// The second form asks the server running on 127.0.0.1:N with that data folder to push TEXT to
// a signed-in user (POST /admin/push with the token of DIR/admin-token).
//
// Serves the three SOAP services on 127.0.0.1:N (default 10001) and the push channel on
// (N div 10) * 10 + 9. The demo company is created in DIR (default ./kvo-server-data) on first
// start; the seeded users' passwords come from FILE (lines "user=password") or are generated
// and written to DIR/demo-accounts.txt.
//
// --limit changes one of the server's bounds (see server/README.md): request-mb, head-kb, packet-mb,
// decoded-per-byte, decoded-allowance-mb,
// filter-chars, filter-terms, statement-seconds, workers, connections-per-address,
// bodies-mb-per-address, bodies-mb, logins-per-account, logins-per-address, channels-per-user, change-rows,
// bill-lines, call-log, registrations-per-address, sessions-per-device.

#include "server/DemoCompany.h"
#include "server/KvoServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTextStream>

#include <httplib.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

QMap<QString, QString> readAccounts(const QString& fileName) {
    QMap<QString, QString> out;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(fileName));
        std::exit(2);
    }
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        const qsizetype eq = line.indexOf(u'=');
        if (line.isEmpty() || line.startsWith(u'#') || eq <= 0) continue;
        out.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return out;
}

int pushToRunningServer(const QString& dataDir, int port, const QStringList& what) {
    QFile f(QDir(dataDir).filePath(u"admin-token"_s));
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "kvo-server: no admin token in %s (start the server first)\n",
                     qPrintable(dataDir));
        return 2;
    }
    const std::string auth = "Bearer " + f.readAll().trimmed().toStdString();
    QJsonObject body{{u"CompanyCode"_s, what[0]}, {u"UserName"_s, what[1]}, {u"Message"_s, what[2]}};
    httplib::Client client("127.0.0.1", port);
    const auto res =
        client.Post("/admin/push", {{"Authorization", auth}},
                    QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), "application/json");
    if (!res) {
        std::fprintf(stderr, "kvo-server: no server on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("%s\n", res->body.c_str());
    return res->status == 200 ? 0 : 1;
}

// The platform's default print templates, written into the download folder by our own builder
// (the program kvo-print-styles beside this one, which links the office layer this server does
// not); files already there are kept. Without the program the catalogue simply has none.
void writeDefaultPrintStyles(const QString& downloadDir) {
    if (downloadDir.isEmpty()) return;
    const QDir here(QCoreApplication::applicationDirPath());
    QString exe;
    for (const QString& candidate :
         {here.filePath(u"kvo-print-styles"_s), here.filePath(u"tools/kvo-print-styles"_s)})
        if (QFileInfo(candidate).isExecutable()) exe = candidate;
    if (exe.isEmpty()) {
        std::fprintf(stderr, "kvo-server: kvo-print-styles not found, no default print templates\n");
        return;
    }
    QProcess p;
    p.start(exe, {downloadDir});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        std::fprintf(stderr, "kvo-server: default print templates not written: %s\n",
                     p.readAllStandardError().constData());
}

} // namespace

// Applies "name=value" to the limits; false for an unknown name or a value that is no positive
// number.
bool setLimit(kvo::server::ServerLimits& l, const QString& assignment) {
    const QString name = assignment.section(u'=', 0, 0).trimmed();
    bool ok = false;
    const qlonglong n = assignment.section(u'=', 1).trimmed().toLongLong(&ok);
    if (!ok || n <= 0 || n > (qlonglong(1) << 31)) return false;
    const int i = int(n);
    if (name == u"request-mb")
        l.http.maxRequestBytes = size_t(n) << 20;
    else if (name == u"head-kb")
        l.http.maxHeadBytes = size_t(n) << 10;
    else if (name == u"packet-mb")
        l.maxPacketBytes = qsizetype(n) << 20;
    else if (name == u"decoded-per-byte")
        l.decodedBytesPerByte = i;
    else if (name == u"decoded-allowance-mb")
        l.decodedBytesAllowance = qsizetype(n) << 20;
    else if (name == u"filter-chars")
        l.maxFilterLength = qsizetype(n);
    else if (name == u"filter-terms")
        l.maxFilterTerms = i;
    else if (name == u"statement-seconds")
        l.statementTimeout = std::chrono::seconds(n);
    else if (name == u"workers")
        l.http.maxWorkers = i;
    else if (name == u"connections-per-address")
        l.http.maxConnectionsPerAddress = i;
    else if (name == u"bodies-mb-per-address")
        l.http.maxBodyBytesPerAddress = size_t(n) << 20;
    else if (name == u"bodies-mb")
        l.http.maxBodyBytesInFlight = size_t(n) << 20;
    else if (name == u"logins-per-account")
        l.logins.maxFailuresPerAccount = i;
    else if (name == u"logins-per-address")
        l.logins.maxFailuresPerAddress = i;
    else if (name == u"channels-per-user")
        l.push.MaxChannelsPerUser = i;
    else if (name == u"change-rows")
        l.maxChangeRows = i;
    else if (name == u"bill-lines")
        l.maxBillLines = i;
    else if (name == u"call-log")
        l.callLogSize = i;
    else if (name == u"registrations-per-address")
        l.registrations.maxFailuresPerAddress = i;
    else if (name == u"sessions-per-device")
        l.sessionsPerDevice = i;
    else
        return false;
    return true;
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    kvo::server::ServerOptions options;
    options.dataDir = u"kvo-server-data"_s;
    options.port = 10001;
    options.pushChannel = true;
    // The program shows a few months of bills; tests keep the short default.
    options.demoHistoryDays = 120;
    const QStringList args = app.arguments();
    QStringList push;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == u"--data" && hasValue)
            options.dataDir = args[++i];
        else if (a == u"--host" && hasValue)
            options.host = args[++i];
        else if (a == u"--push" && i + 3 < args.size()) {
            push = args.mid(i + 1, 3);
            i += 3;
        } else if (a == u"--port" && hasValue)
            options.port = args[++i].toInt();
        else if (a == u"--accounts" && hasValue)
            options.seedPasswords = readAccounts(args[++i]);
        else if (a == u"--history-days" && hasValue)
            options.demoHistoryDays = std::clamp(args[++i].toInt(), 0, 3650);
        else if (a == u"--no-push")
            options.pushChannel = false;
        else if (a == u"--limit" && hasValue && setLimit(options.limits, args[i + 1]))
            ++i;
        else {
            std::fprintf(
                stderr, "usage: kvo-server [--data DIR] [--host H] [--port N] [--no-push] [--accounts FILE]\n"
                        "                  [--limit NAME=N]...\n"
                        "                  [--history-days N]\n"
                        "       kvo-server [--data DIR] [--port N] --push COMPANY USER TEXT\n");
            return 2;
        }
    }
    if (!push.isEmpty()) return pushToRunningServer(options.dataDir, options.port, push);

    // Block the stop signals before any thread starts, then wait for one of them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    writeDefaultPrintStyles(options.downloadDir.isEmpty() && !options.dataDir.isEmpty()
                                ? QDir(options.dataDir).filePath(u"download"_s)
                                : options.downloadDir);
    try {
        kvo::server::KvoServer server(options);
        server.start();
        std::printf("kvo-server: services on %s", qPrintable(server.serverIp()));
        if (server.pushPort()) std::printf(", push channel on port %d", server.pushPort());
        std::printf("\ncompany %s (%s), data in %s\n", qPrintable(kvo::server::demo_company::CompanyCode),
                    qPrintable(kvo::server::demo_company::CompanyName),
                    qPrintable(QDir(options.dataDir).absolutePath()));
        if (!server.generatedPasswords().isEmpty())
            std::printf("generated passwords written to %s\n",
                        qPrintable(QDir(options.dataDir).absoluteFilePath(u"demo-accounts.txt"_s)));
        std::fflush(stdout);
        int sig = 0;
        sigwait(&stopSignals, &sig);
        server.stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kvo-server: %s\n", e.what());
        return 1;
    }
    return 0;
}
