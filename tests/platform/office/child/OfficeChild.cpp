// A program that keeps the resident office as the client does between two prints, for the tests
// that end it from outside and look at what it leaves:
//   kvo-office-child <folder> [start]
// It makes a PDF of a small sheet in <folder> through the resident office (with "start": only
// starts the office in the background, as the client does once it is up), prints
// "resident <process id>" and runs its event loop until a signal ends it or its standard input
// says "quit" (a normal close), "abort" (it aborts) or "crash" (a bad access). It never stops the
// office itself: its ways out must. As the client, it first removes what dead programs left.

#include "platform/base/Errors.h"
#include "platform/office/OfficeConvert.h"
#include "platform/system/QuitOnSignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace Qt::StringLiterals;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QuitOnSignals();
    TOfficeConvert::removeLeftovers();
    TOfficeConvert::setResident(true);
    const QDir folder(app.arguments().value(1));
    QFile sheet(folder.filePath(u"sheet.csv"_s));
    if (!folder.exists() || !sheet.open(QIODevice::WriteOnly) || sheet.write("a,b\n1,2\n") < 0) return 2;
    sheet.close();
    try {
        if (app.arguments().value(2) == u"start")
            TOfficeConvert::startResident();
        else
            TOfficeConvert::convert(sheet.fileName(), folder.filePath(u"sheet.pdf"_s), u"pdf"_s);
    } catch (const EKvoError& e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 2;
    }
    std::printf("resident %lld\n", static_cast<long long>(TOfficeConvert::residentProcessId()));
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input] {
        char text[64];
        const ssize_t n = ::read(STDIN_FILENO, text, sizeof text);
        const QByteArray said(text, int(std::max<ssize_t>(n, 0)));
        if (said.contains("abort")) std::abort();
        if (said.contains("crash")) std::raise(SIGSEGV);
        if (n <= 0 || said.contains("quit")) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    return QuitSignal() ? 128 + QuitSignal() : app.exec();
}
