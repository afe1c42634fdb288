#pragma once

#include "platform/base/Errors.h"

// A spreadsheet or document that cannot be opened, read, written or converted. The message says
// which file and why, in the user's words.
class EOfficeError : public EKvoError {
public:
    using EKvoError::EKvoError;
};
