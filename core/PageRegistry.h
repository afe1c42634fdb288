#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The main window lives in core and may not name the pages of the folders above it; the
// program entry registers how to create and open them, by class name.
struct TPageFactory {
    // Creates the page with the main window as owner and parent.
    std::function<QWidget*(QWidget* owner)> Create;
    // The page's open operation with its argument (pages without an argument ignore it);
    // empty for pages without one.
    std::function<void(QWidget* page, const QString& arg)> Open;
};

// Modal dialogs of other units (account, feedback, pay dialogs) are created the same way.
using TDialogFactory = std::function<void(QWidget* parent)>;

class TPageRegistry {
public:
    static void Register(const QString& className, TPageFactory factory);
    static void RegisterDialog(const QString& className, TDialogFactory factory);
    static void Unregister(const QString& className);

    static bool Has(const QString& className);
    static bool HasDialog(const QString& className);
    // The class names of the registered pages, sorted.
    static QStringList Names();
    // Null when nothing is registered under that name.
    static QWidget* Create(const QString& className, QWidget* owner);
    // Runs the page's open operation when it has one; false when it has none.
    static bool Open(const QString& className, QWidget* page, const QString& arg = QString());
    // Shows the dialog modally; false when nothing is registered.
    static bool ShowDialog(const QString& className, QWidget* parent);
};
