#pragma once

// Turning the bytes of documents into text by their declared character set.

#include <QByteArray>
#include <QString>

// Decodes Bytes in Charset (any case; quotes and blanks ignored). UTF-8 directly; GB2312, GBK,
// GB18030 and their aliases through iconv as GB18030 (their superset); other names through
// QStringDecoder, then iconv; an unknown name or an empty one falls back to the document's own
// declaration (byte-order mark or <meta … charset=…>), then UTF-8 when the bytes are valid
// UTF-8, else GB18030. Invalid sequences become U+FFFD; never raises.
QString DecodeText(const QByteArray& bytes, const QByteArray& charset);

// The charset an HTML text declares in its first 4096 bytes (lower case), or empty.
QByteArray SniffHtmlCharset(const QByteArray& bytes);
