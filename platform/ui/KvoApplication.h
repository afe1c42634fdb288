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

    bool notify(QObject* receiver, QEvent* event) override;

    // The delivery notify() makes: Deliver's result, or false after handing its exception to the
    // error handler.
    static bool DeliverGuarded(const std::function<bool()>& Deliver);
};
