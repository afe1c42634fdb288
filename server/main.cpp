// kvo-server: the stand-in for the platform's services, for the run command and for manual use.
//
//   kvo-server [--data DIR] [--port N] [--no-push] [--accounts FILE]
//
// Serves the three SOAP services on 127.0.0.1:N (default 10001) and the push channel on
// (N div 10) * 10 + 9. The demo company is created in DIR (default ./kvo-server-data) on first
// start; the seeded users' passwords come from FILE (lines "user=password") or are generated
// and written to DIR/demo-accounts.txt.

#include "server/DemoCompany.h"
#include "server/KvoServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <csignal>
#include <cstdio>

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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    kvo::server::ServerOptions options;
    options.dataDir = QStringLiteral("kvo-server-data");
    options.port = 10001;
    options.pushChannel = true;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == u"--data" && hasValue)
            options.dataDir = args[++i];
        else if (a == u"--port" && hasValue)
            options.port = args[++i].toInt();
        else if (a == u"--accounts" && hasValue)
            options.seedPasswords = readAccounts(args[++i]);
        else if (a == u"--no-push")
            options.pushChannel = false;
        else {
            std::fprintf(stderr, "usage: kvo-server [--data DIR] [--port N] [--no-push] [--accounts FILE]\n");
            return 2;
        }
    }

    // Block the stop signals before any thread starts, then wait for one of them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        kvo::server::KvoServer server(options);
        server.start();
        std::printf("kvo-server: services on %s", qPrintable(server.serverIp()));
        if (server.pushPort()) std::printf(", push channel on port %d", server.pushPort());
        std::printf("\ncompany %s (%s), data in %s\n", qPrintable(kvo::server::DemoCompany::CompanyCode),
                    qPrintable(kvo::server::DemoCompany::CompanyName),
                    qPrintable(QDir(options.dataDir).absolutePath()));
        if (!server.generatedPasswords().isEmpty())
            std::printf(
                "generated passwords written to %s\n",
                qPrintable(QDir(options.dataDir).absoluteFilePath(QStringLiteral("demo-accounts.txt"))));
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
