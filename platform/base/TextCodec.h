#pragma once

// Text in 8-bit encodings, all in one place: packets (UTF-8 when the bytes are valid UTF-8,
// otherwise GBK, the code page of the original platform's Chinese installations; always written
// as UTF-8), GBK files and scrambles (code page 936), and documents by their declared charset.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace kvo::text {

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

// Valid UTF-8 as such, anything else as GBK; unlike decode8Bit a NUL byte does not end the text.
QString decodeUtf8OrGbk(QByteArrayView bytes);

} // namespace kvo::text

// GBK (code page 936), as texts, TXT exports and the saved-password scramble use it.
// Characters GBK cannot hold become "?".
QByteArray ToGbk(const QString& Text);
// Bytes that are no GBK become U+FFFD.
QString FromGbk(const QByteArray& Bytes);

// Decodes Bytes in Charset (any case; quotes and blanks ignored). UTF-8 directly; GB2312, GBK,
// GB18030 and their aliases through iconv as GB18030 (their superset); Latin-1 and ASCII labels
// as windows-1252, the way browsers read them; other names through
// QStringDecoder, then iconv; an unknown name or an empty one falls back to the document's own
// declaration (byte-order mark or <meta … charset=…>), then UTF-8 when the bytes are valid
// UTF-8, else GB18030. Invalid sequences become U+FFFD; never raises.
QString DecodeText(const QByteArray& bytes, const QByteArray& charset);

// The charset an HTML text declares in its first 4096 bytes (lower case), or empty.
QByteArray SniffHtmlCharset(const QByteArray& bytes);
