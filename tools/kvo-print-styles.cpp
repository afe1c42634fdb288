// kvo-print-styles: writes the platform's default print templates into a folder (the stand-in
// server's download folder), leaving files that are there already.
//
//   kvo-print-styles DIR
#include "platform/base/Errors.h"
#include "platform/office/DefaultPrintStyles.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: kvo-print-styles DIR\n");
        return 2;
    }
    try {
        for (const QString& name : WriteDefaultBillPrintStyles(args[1]))
            std::printf("%s\n", qPrintable(name));
    } catch (const EKvoError& e) {
        std::fprintf(stderr, "kvo-print-styles: %s\n", e.what());
        return 1;
    }
    return 0;
}
