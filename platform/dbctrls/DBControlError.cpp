/*
 * Stops exceptions from leaving Qt event handlers. RunDBControlAction catches what an action
 * throws and passes it to HandleDBControlError, which calls the one handler shared by the whole
 * program or logs when none is installed. PasteFits reports a text that is too long by the same
 * route, without throwing.
 */
#include "platform/dbctrls/DBControlError.h"

#include "platform/base/Errors.h"
#include "platform/data/Field.h"

#include <QtGlobal>

using namespace Qt::StringLiterals;

namespace {

TDBControlErrorHandler& Handler() {
    // Built on first use, so a handler can be installed even during static initialization.
    static TDBControlErrorHandler handler;
    return handler;
}

} // namespace

TDBControlErrorHandler SetDBControlErrorHandler(TDBControlErrorHandler H) {
    TDBControlErrorHandler previous = std::move(Handler());
    Handler() = std::move(H);
    return previous;
}

void HandleDBControlError(const std::exception& E) {
    // An EAbort ends the action silently, yet RunDBControlAction still returns false for it.
    if (dynamic_cast<const EAbort*>(&E)) return;
    try {
        if (Handler()) {
            Handler()(E);
            return;
        }
    } catch (const std::exception& inner) {
        qWarning("error handler failed: %s", inner.what());
        return;
    } catch (...) {
        qWarning("error handler failed");
        return;
    }
    qWarning("%s", E.what());
}

bool RunDBControlAction(const std::function<void()>& Action) {
    try {
        Action();
        return true;
    } catch (const std::exception& e) {
        HandleDBControlError(e);
    } catch (...) {
        HandleDBControlError(EKvoError(u"未知错误"_s));
    }
    return false;
}

// Length counts the whole resulting text: at a Size of 10, 8 characters with 3 selected take a
// paste of 5 (10 in all), but not of 6 (11).
bool PasteFits(const TField* Field, qsizetype Length) {
    if (!Field || !IsStringType(Field->DataType()) || Field->Size() <= 0 || Length <= Field->Size())
        return true;
    HandleDBControlError(EDatabaseError(TField::TooLongText(Field->DisplayLabel(), Length, Field->Size())));
    return false;
}
