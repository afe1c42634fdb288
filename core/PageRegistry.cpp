/*
 * Keeps two tables from class name to factory, one for pages and one for modal dialogs, and looks
 * names up in them on request. Registration has to come before lookup: an unknown name gives null
 * or false, not an exception. Registering a name again replaces its earlier factory.
 */
#include "core/PageRegistry.h"

#include <QHash>

namespace {

// Built on the first call, so registering works even during static initialization of another unit.
QHash<QString, TPageFactory>& pages() {
    static QHash<QString, TPageFactory> s;
    return s;
}

QHash<QString, TDialogFactory>& dialogs() {
    static QHash<QString, TDialogFactory> s;
    return s;
}

} // namespace

void TPageRegistry::Register(const QString& className, TPageFactory factory) {
    pages().insert(className, std::move(factory));
}

void TPageRegistry::RegisterDialog(const QString& className, TDialogFactory factory) {
    dialogs().insert(className, std::move(factory));
}

void TPageRegistry::Unregister(const QString& className) {
    pages().remove(className);
    dialogs().remove(className);
}

bool TPageRegistry::Has(const QString& className) {
    return pages().contains(className);
}

bool TPageRegistry::HasDialog(const QString& className) {
    return dialogs().contains(className);
}

QStringList TPageRegistry::Names() {
    QStringList names = pages().keys();
    names.sort();
    return names;
}

QWidget* TPageRegistry::Create(const QString& className, QWidget* owner) {
    const auto it = pages().constFind(className);
    // An entry with an empty Create also gives null, although Has answers true for it.
    if (it == pages().constEnd() || !it->Create) return nullptr;
    return it->Create(owner);
}

bool TPageRegistry::Open(const QString& className, QWidget* page, const QString& arg) {
    const auto it = pages().constFind(className);
    // A null page is refused here, so the registered function can cast and use it unchecked.
    if (it == pages().constEnd() || !it->Open || !page) return false;
    it->Open(page, arg);
    return true;
}

bool TPageRegistry::ShowDialog(const QString& className, QWidget* parent) {
    const auto it = dialogs().constFind(className);
    if (it == dialogs().constEnd() || !it->operator bool()) return false;
    (*it)(parent);
    return true;
}
