/*
 * Routes exceptions to one replaceable handler shared by the whole process. RunGuarded catches
 * what an action throws, HandleCurrentException sorts it by type and HandleApplicationError calls
 * the handler. A mutex covers reading and replacing the handler, but not running it.
 */
#include "platform/ui/ErrorHandler.h"

#include "platform/base/Errors.h"

#include <QtGlobal>

#include <mutex>

using namespace Qt::StringLiterals;

namespace {

void DefaultHandler(const std::exception& E) {
    qWarning("%s", E.what());
}

std::mutex& HandlerMutex() {
    static std::mutex m;
    return m;
}

TApplicationErrorHandler& CurrentHandler() {
    static TApplicationErrorHandler handler = DefaultHandler;
    return handler;
}

} // namespace

TApplicationErrorHandler SetApplicationErrorHandler(TApplicationErrorHandler Handler) {
    std::lock_guard lock(HandlerMutex());
    // A moved-from std::function has an unspecified value, so the next line must assign the
    // handler anew.
    TApplicationErrorHandler previous = std::move(CurrentHandler());
    CurrentHandler() = Handler ? std::move(Handler) : TApplicationErrorHandler(DefaultHandler);
    return previous;
}

void HandleApplicationError(const std::exception& E) {
    TApplicationErrorHandler handler;
    {
        std::lock_guard lock(HandlerMutex());
        // The copy runs after the lock is released: the mutex is not recursive, and a handler that
        // calls SetApplicationErrorHandler would otherwise deadlock.
        handler = CurrentHandler();
    }
    try {
        handler(E);
    } catch (const std::exception& inner) {
        qWarning("error in the error handler: %s (while handling: %s)", inner.what(), E.what());
    } catch (...) {
        qWarning("unknown error in the error handler (while handling: %s)", E.what());
    }
}

void HandleCurrentException() {
    try {
        // Rethrows the exception in flight to sort it by type; with none in flight this ends in
        // std::terminate.
        throw;
    } catch (const EAbort&) {
        // Meant to stop the action silently: the user has been told already.
    } catch (const std::exception& e) {
        HandleApplicationError(e);
    } catch (...) {
        HandleApplicationError(EKvoError(u"未知错误"_s));
    }
}

bool RunGuarded(const std::function<void()>& Action) {
    try {
        Action();
        return true;
    } catch (...) {
        HandleCurrentException();
        return false;
    }
}
