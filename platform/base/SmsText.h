#pragma once

// How the operators count a text message, the same for the send dialog that shows the charge and
// the server that debits it: every character counts one (a Chinese character, a punctuation mark,
// a digit, a letter, also one outside the basic plane), one message is charged per 67 characters
// begun, and a message holds at most 400 characters.

#include <QStringView>

namespace kvo {

inline constexpr int SmsCharsPerMessage = 67;
inline constexpr int SmsMaxLength = 400;

// Characters of Text as the operators count them.
int smsLength(QStringView text);
// Messages charged for one recipient of Text: 0 for an empty text.
int smsChargeCount(QStringView text);

} // namespace kvo
