#pragma once

#include <QApplication>

#include <functional>

// The client's application object. Its notify() is the backstop behind ConnectGuarded: an
// exception escaping any event handler goes to the application-wide error handler instead of
// through Qt's event loop.
class TKvoApplication : public QApplication {
    Q_OBJECT

public:
    TKvoApplication(int& argc, char** argv);

    // What every run of the client sets up once the application object exists: the program's
    // names (no display name: the platform would append it to every window title) and Qt's own
    // texts in Simplified Chinese.
    static void SetUp();
    // Installs Qt's Simplified Chinese translations from Qt's translations folder (standard
    // buttons, the text fields' context menu, file dialogs); false when they are not there.
    static bool InstallQtTranslations();

    bool notify(QObject* receiver, QEvent* event) override;

    // The delivery notify() makes: Deliver's result, or false after handing its exception to the
    // error handler.
    static bool DeliverGuarded(const std::function<bool()>& Deliver);
};
