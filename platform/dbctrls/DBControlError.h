#pragma once

#include <QtGlobal>

#include <exception>
#include <functional>

// Data-aware controls write to fields from Qt's event handlers (focus out, clicks, cell
// edits), where no exception may escape. What such a write raises goes to this handler; the
// program installs the application-wide error handler here (the toolkit's grid does so when it
// is linked in). The default handler logs with qWarning.

using TDBControlErrorHandler = std::function<void(const std::exception& E)>;

// Installs Handler (an empty one restores the default) and returns the previous one.
TDBControlErrorHandler SetDBControlErrorHandler(TDBControlErrorHandler Handler);

// Hands E to the handler; an error of the handler itself is only logged.
void HandleDBControlError(const std::exception& E);

// Runs Action; what it throws goes to the handler. True when Action ended normally.
bool RunDBControlAction(const std::function<void()>& Action);

class TField;

// A paste that would make a control's text Length characters long, past the width of its
// Field, is refused as the field refuses a value too long (the message names the field and its
// width) rather than cut without a word; true when it fits.
bool PasteFits(const TField* Field, qsizetype Length);
