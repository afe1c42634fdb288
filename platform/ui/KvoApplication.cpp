#include "platform/ui/KvoApplication.h"

#include "platform/ui/ErrorHandler.h"

TKvoApplication::TKvoApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TKvoApplication::notify(QObject* receiver, QEvent* event) {
    return DeliverGuarded([&] { return QApplication::notify(receiver, event); });
}

bool TKvoApplication::DeliverGuarded(const std::function<bool()>& Deliver) {
    try {
        return Deliver();
    } catch (...) {
        HandleCurrentException();
        return false;
    }
}
