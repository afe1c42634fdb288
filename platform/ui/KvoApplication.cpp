/*
 * Sets up the application's names and Qt's Chinese texts, and keeps exceptions out of Qt's event
 * loop. notify sends each event through DeliverGuarded, which reports one that ended in an
 * exception as not handled.
 */
#include "platform/ui/KvoApplication.h"

#include "platform/ui/ErrorHandler.h"

#include <QLibraryInfo>
#include <QTranslator>

using namespace Qt::StringLiterals;

TKvoApplication::TKvoApplication(int& argc, char** argv) : QApplication(argc, argv) {
    SetUp();
}

void TKvoApplication::SetUp() {
    QCoreApplication::setApplicationName(u"kvo"_s);
    QCoreApplication::setOrganizationName(u"rongxiu"_s);
    if (!InstallQtTranslations()) qWarning("Qt's Simplified Chinese translations were not found");
}

bool TKvoApplication::InstallQtTranslations() {
    static QTranslator* installed = nullptr;
    // Later calls succeed without loading again. A failed attempt leaves the pointer null, so the
    // next call tries anew.
    if (installed) return true;
    auto* translator = new QTranslator(QCoreApplication::instance());
    // qtbase_zh_CN holds the texts of Qt's widgets and standard dialogs.
    if (!translator->load(u"qtbase_zh_CN"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    installed = translator;
    return true;
}

bool TKvoApplication::notify(QObject* receiver, QEvent* event) {
    return DeliverGuarded([&] { return QApplication::notify(receiver, event); });
}

bool TKvoApplication::DeliverGuarded(const std::function<bool()>& Deliver) {
    try {
        return Deliver();
    } catch (...) {
        // Has to be called inside the catch block, since it rethrows the exception in flight.
        HandleCurrentException();
        return false;
    }
}
