/*
 * Counts code points in UTF-16 text and rounds the charge up: 67 characters cost one message, 68
 * cost two.
 */
#include "platform/base/SmsText.h"

namespace kvo {

int smsLength(QStringView text) {
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is one character.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
        ++n;
    }
    return n;
}

int smsChargeCount(QStringView text) {
    return (smsLength(text) + SmsCharsPerMessage - 1) / SmsCharsPerMessage;
}

} // namespace kvo
