/*
 * Converts between 8-bit text and UTF-16. Incoming bytes are tried as strict UTF-8 first and, if a
 * sequence is malformed, decoded again from the start as GBK through iconv. Callers supply an
 * output buffer of one char16_t per input byte, which suffices because no UTF-8 sequence yields
 * more units than it has bytes. In the other direction utf8Length() measures and writeUtf8()
 * writes, and the two must agree on every case since appendUtf8() sizes its buffer by the first.
 */
#include "platform/data/TextCodec.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <vector>

namespace kvo::data::text {

namespace {

// Decodes valid UTF-8; returns false (output unspecified) on the first malformed sequence.
bool decodeUtf8(const unsigned char* p, size_t len, char16_t* out, size_t& written) {
    // The output needs room for len units, and written is set only on success.
    const unsigned char* end = p + len;
    char16_t* o = out;
    while (p < end) {
        // Eight ASCII bytes at a time.
        while (end - p >= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            // A set top bit in any of the eight bytes means non-ASCII. The code below then handles
            // one character, after which the fast loop is tried again.
            if (w & 0x8080808080808080ull) break;
            for (int k = 0; k < 8; ++k)
                o[k] = char16_t(p[k]);
            o += 8;
            p += 8;
        }
        // The fast loop may have consumed the last byte, so *p must not be read yet.
        if (p >= end) break;
        const unsigned c = *p;
        if (c < 0x80) {
            *o++ = char16_t(c);
            ++p;
        } else if (c >= 0xC2 && c <= 0xDF) {
            // Lead bytes C0 and C1 never get here: they could only encode values below 0x80 in an
            // overlong form.
            if (end - p < 2 || (p[1] & 0xC0) != 0x80) return false;
            *o++ = char16_t(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (end - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return false;
            const unsigned cp = ((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            // Refuses overlong forms and encoded surrogates. E4 BD A0 passes as 0x4F60, while E0
            // 80 80 gives 0 and fails.
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
            *o++ = char16_t(cp);
            p += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (end - p < 4 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80)
                return false;
            const unsigned cp =
                ((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            // The range check also ensures a valid surrogate pair: 0x1F600 - 0x10000 = 0xF600,
            // which splits into D83D and DE00.
            if (cp < 0x10000 || cp > 0x10FFFF) return false;
            *o++ = char16_t(0xD800 + ((cp - 0x10000) >> 10));
            *o++ = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
            p += 4;
        } else {
            return false;
        }
    }
    written = size_t(o - out);
    return true;
}

struct GbkConverter {
    iconv_t cd = iconv_t(-1);
    // Naming the byte order keeps iconv from putting a byte-order mark before the text.
    GbkConverter() { cd = iconv_open("UTF-16LE", "GBK"); }
    ~GbkConverter() {
        if (cd != iconv_t(-1)) iconv_close(cd);
    }
};

} // namespace

bool isValidUtf8(const char* data, size_t len) {
    // The decoded text is scratch and is thrown away; empty input counts as valid.
    std::vector<char16_t> tmp(len);
    size_t n = 0;
    return decodeUtf8(reinterpret_cast<const unsigned char*>(data), len, tmp.data(), n);
}

size_t decodeGbk(const char* data, size_t len, char16_t* out) {
    thread_local GbkConverter conv;
    if (conv.cd == iconv_t(-1)) {
        // No converter: keep ASCII, mark the rest.
        for (size_t i = 0; i < len; ++i)
            out[i] = static_cast<unsigned char>(data[i]) < 0x80 ? char16_t(data[i]) : char16_t(0xFFFD);
        return len;
    }
    // The converter is reused by later calls on the same thread, so each call first returns it to
    // its initial state.
    iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(data);
    size_t inLeft = len;
    char* o = reinterpret_cast<char*>(out);
    size_t outLeft = len * 2;
    while (inLeft > 0) {
        // iconv moves in, o and both counters past what it converted even when it fails, so the
        // loop resumes at the offending byte.
        const size_t r = iconv(conv.cd, &in, &inLeft, &o, &outLeft);
        if (r != size_t(-1)) break;
        // Stops when the output is full; the second test keeps the two-byte copy below within
        // bounds.
        if (errno == E2BIG || outLeft < 2) break;
        // Malformed or cut-off sequence: one replacement character per bad byte.
        const char16_t repl = 0xFFFD;
        std::memcpy(o, &repl, 2);
        o += 2;
        outLeft -= 2;
        ++in;
        --inLeft;
        // A lone lead byte at the end, as in 41 C4, thus yields 'A' and U+FFFD, and the result is
        // 2.
        iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
    }
    return size_t(reinterpret_cast<char16_t*>(o) - out);
}

size_t decode8Bit(const char* data, size_t len, char16_t* out) {
    // Text ends at the first NUL, so fixed-width fields can be passed with their padding.
    const void* nul = std::memchr(data, 0, len);
    if (nul) len = size_t(static_cast<const char*>(nul) - data);
    size_t n = 0;
    // C4 E3 fails here, as E3 is no continuation byte, and goes to GBK, which overwrites any
    // partial output. Bytes valid in both encodings, such as C4 A3, are read as UTF-8.
    if (decodeUtf8(reinterpret_cast<const unsigned char*>(data), len, out, n)) return n;
    return decodeGbk(data, len, out);
}

QString decode8Bit(const char* data, size_t len) {
    // Allocates the upper bound of one unit per byte, then trims to the count decoded.
    QString s(qsizetype(len), Qt::Uninitialized);
    const size_t n = decode8Bit(data, len, reinterpret_cast<char16_t*>(s.data()));
    s.resize(qsizetype(n));
    return s;
}

size_t utf8Length(const char16_t* s, size_t n) {
    size_t bytes = 0;
    for (size_t i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // A pair takes four bytes and uses up two units; a lone surrogate falls to the
            // three-byte case, the size of the U+FFFD written for it.
            bytes += 4;
            ++i;
        } else
            bytes += 3;
    }
    return bytes;
}

// Needs utf8Length(s, n) bytes at out, adds no terminator and returns the end of what it wrote.
char* writeUtf8(char* out, const char16_t* s, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        unsigned c = s[i];
        if (c < 0x80) {
            *out++ = char(c);
        } else if (c < 0x800) {
            *out++ = char(0xC0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80.
            const unsigned cp = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            *out++ = char(0xF0 | (cp >> 18));
            *out++ = char(0x80 | ((cp >> 12) & 0x3F));
            *out++ = char(0x80 | ((cp >> 6) & 0x3F));
            *out++ = char(0x80 | (cp & 0x3F));
            ++i;
        } else {
            if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
            *out++ = char(0xE0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

void appendUtf8(QByteArray& out, const char16_t* s, size_t n) {
    const size_t len = utf8Length(s, n);
    const qsizetype old = out.size();
    out.resize(old + qsizetype(len));
    // data() is taken after the resize, which may have moved the buffer.
    writeUtf8(out.data() + old, s, n);
}

} // namespace kvo::data::text
