#pragma once

// 8-bit text in packets: read as UTF-8 when the bytes are valid UTF-8, otherwise as GBK (the
// code page of the original platform's Chinese installations); always written as UTF-8.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace kvo::data::text {

// Decodes len bytes into out, which must have room for len UTF-16 units; returns the units
// written. A NUL byte ends the text (packets may carry a terminator).
size_t decode8Bit(const char* data, size_t len, char16_t* out);

// The same, as a QString.
QString decode8Bit(const char* data, size_t len);

// True when the bytes are well-formed UTF-8.
bool isValidUtf8(const char* data, size_t len);

// UTF-8 bytes of a UTF-16 text (unpaired surrogates become U+FFFD).
size_t utf8Length(const char16_t* s, size_t n);
// Writes utf8Length(s, n) bytes at out.
char* writeUtf8(char* out, const char16_t* s, size_t n);
void appendUtf8(QByteArray& out, const char16_t* s, size_t n);

// GBK bytes to UTF-16 (invalid sequences become U+FFFD); returns units written, at most len.
size_t decodeGbk(const char* data, size_t len, char16_t* out);

} // namespace kvo::data::text
