#pragma once

#include <exception>
#include <functional>

// The one place every error of a user action ends: the guard around connected actions and the
// application's event delivery hand what they catch to the application-wide handler. The default
// handler logs with qWarning; the error dialog installs itself over it.

using TApplicationErrorHandler = std::function<void(const std::exception& E)>;

// Installs Handler (an empty one restores the default) and returns the previous one.
TApplicationErrorHandler SetApplicationErrorHandler(TApplicationErrorHandler Handler);

// Hands E to the handler. An error of the handler itself is logged, never thrown on.
void HandleApplicationError(const std::exception& E);

// Hands the exception in flight (inside a catch block) to the handler: EAbort ends quietly,
// anything not derived from std::exception arrives as EKvoError "未知错误".
void HandleCurrentException();

// Runs Action; an exception it throws goes to the handler. True when Action ended normally.
bool RunGuarded(const std::function<void()>& Action);
