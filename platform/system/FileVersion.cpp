/*
 * Finds the version stamp that an ELF file carries in a section of its own and returns it as four
 * dotted numbers. Both entry points, one for a memory image and one for a file, wrap their input
 * in a TSource and hand it to ReadStamp, which walks the section headers, finds the section by
 * name and passes its content to ParseStamp. Any failure on the way, a thrown exception included,
 * ends in an empty string, so callers cannot tell a missing stamp from a damaged file.
 */
#include "platform/system/FileVersion.h"

#include <QFile>
#include <QStringList>

#include <cstdint>
#include <cstring>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Limits how much of the section is read, whatever size its header claims; key and version must
// lie within these first bytes.
constexpr qint64 MaxStampSize = 4096;
constexpr char SectionName[] = ".kvo_version";
constexpr char StampKey[] = "KVO_FILE_VERSION=";

// Random access to the file (or a memory image) with every read bounds-checked.
class TSource {
public:
    // The file must already be open, since its size is taken here once. TSource owns neither file
    // nor image; both must outlive it.
    explicit TSource(QFile* file) : m_file(file), m_size(file->size()) {}
    explicit TSource(const QByteArray* image) : m_image(image), m_size(image->size()) {}

    qint64 size() const { return m_size; }

    std::optional<QByteArray> read(quint64 offset, quint64 length) const {
        // Compared by subtraction, because offset + length could wrap for values taken from a
        // damaged header. With size 100 and offset 90, a length of 20 exceeds the remaining 10 and
        // is refused.
        if (offset > quint64(m_size) || length > quint64(m_size) - offset) return std::nullopt;
        if (m_image) return m_image->mid(qsizetype(offset), qsizetype(length));
        if (!m_file->seek(qint64(offset))) return std::nullopt;
        QByteArray bytes = m_file->read(qint64(length));
        if (quint64(bytes.size()) != length) return std::nullopt;
        return bytes;
    }

private:
    QFile* m_file = nullptr;
    const QByteArray* m_image = nullptr;
    qint64 m_size = 0;
};

class TElfReader {
public:
    // Needs at least six bytes; ReadStamp checks bytes 4 and 5 before it builds the reader.
    TElfReader(const QByteArray& ident) : m_is64(ident[4] == 2), m_little(ident[5] == 1) {}

    // Gathers from the least significant byte up: 34 12 in a little-endian file and 12 34 in a
    // big-endian one both give 0x1234. The caller makes sure that offset + width lies inside b and
    // that width is at most 8.
    quint64 get(const QByteArray& b, int offset, int width) const {
        quint64 v = 0;
        for (int i = 0; i < width; ++i) {
            const quint64 byte = quint8(b[offset + (m_little ? i : width - 1 - i)]);
            v |= byte << (8 * i);
        }
        return v;
    }
    bool is64() const { return m_is64; }

private:
    bool m_is64;
    bool m_little;
};

struct TSection {
    quint64 name = 0;
    quint64 offset = 0;
    quint64 size = 0;
    quint64 type = 0;
    quint64 link = 0;
};

QString ParseStamp(const QByteArray& content) {
    const qsizetype at = content.indexOf(StampKey);
    if (at < 0) return {};
    QByteArray text = content.mid(at + qsizetype(std::strlen(StampKey)));
    const qsizetype end = text.indexOf('\0');
    if (end >= 0) text.truncate(end);
    const QStringList parts = QString::fromLatin1(text).trimmed().split(QLatin1Char('.'));
    if (parts.size() < 1 || parts.size() > 4) return {};
    QStringList numbers;
    for (const QString& part : parts) {
        bool ok = false;
        const uint n = part.toUInt(&ok);
        // toUInt alone would accept a sign, as in "+1", hence the check of the first character.
        if (!ok || part.isEmpty() || !part.front().isDigit()) return {};
        numbers.append(QString::number(n));
    }
    while (numbers.size() < 4)
        numbers.append(u"0"_s);
    return numbers.join(QLatin1Char('.'));
}

QString ReadStamp(const TSource& src) {
    // 64 bytes hold the whole 64-bit header and more than the 32-bit one, so the fixed offsets
    // below stay inside the array.
    const auto ident = src.read(0, 64);
    if (!ident || !ident->startsWith("\x7f"
                                     "ELF"))
        return {};
    if ((*ident)[4] != 1 && (*ident)[4] != 2) return {};
    if ((*ident)[5] != 1 && (*ident)[5] != 2) return {};
    const TElfReader elf(*ident);
    const QByteArray& h = *ident;
    const quint64 shoff = elf.is64() ? elf.get(h, 0x28, 8) : elf.get(h, 0x20, 4);
    const quint64 shentsize = elf.is64() ? elf.get(h, 0x3A, 2) : elf.get(h, 0x2E, 2);
    quint64 shnum = elf.is64() ? elf.get(h, 0x3C, 2) : elf.get(h, 0x30, 2);
    quint64 shstrndx = elf.is64() ? elf.get(h, 0x3E, 2) : elf.get(h, 0x32, 2);
    const quint64 minEntry = elf.is64() ? 64 : 40;
    // The lower limit on shentsize also keeps the divisions by it from dividing by zero.
    if (shoff == 0 || shoff > quint64(src.size()) || shentsize < minEntry) return {};

    auto section = [&](quint64 index) -> std::optional<TSection> {
        // Bounds index * shentsize by the file size, so the offset computed next cannot wrap.
        // Entries are stepped by shentsize but only minEntry bytes are read, which allows for
        // longer entries.
        if (index > quint64(src.size()) / shentsize) return std::nullopt;
        const auto b = src.read(shoff + index * shentsize, minEntry);
        if (!b) return std::nullopt;
        TSection s;
        s.name = elf.get(*b, 0, 4);
        s.type = elf.get(*b, 4, 4);
        if (elf.is64()) {
            s.offset = elf.get(*b, 0x18, 8);
            s.size = elf.get(*b, 0x20, 8);
            s.link = elf.get(*b, 0x28, 4);
        } else {
            s.offset = elf.get(*b, 0x10, 4);
            s.size = elf.get(*b, 0x14, 4);
            s.link = elf.get(*b, 0x18, 4);
        }
        return s;
    };

    // Extended numbering: the real counts live in the first section header.
    if (shnum == 0 || shstrndx == 0xFFFF) {
        const auto first = section(0);
        if (!first) return {};
        // Entry 0 keeps the section count in its size field and the index of the name table in its
        // link field.
        if (shnum == 0) shnum = first->size;
        if (shstrndx == 0xFFFF) shstrndx = first->link;
    }
    if (shnum == 0 || shstrndx >= shnum || shnum > quint64(src.size()) / shentsize) return {};
    // A table that runs past the end is a damaged file, wherever the stamp's own header lies.
    if (shoff + shnum * shentsize > quint64(src.size())) return {};
    const auto strtab = section(shstrndx);
    if (!strtab || strtab->offset > quint64(src.size())) return {};
    // Comparing 13 bytes, the zero included, keeps a longer name such as ".kvo_version2" from
    // matching.
    const quint64 nameLength = sizeof(SectionName); // with its terminating zero
    // Entry 0 is the reserved null section.
    for (quint64 i = 1; i < shnum; ++i) {
        const auto s = section(i);
        if (!s) return {};
        // The first test keeps the subtraction in the second from wrapping. A name too close to
        // the end of the table cannot match and is skipped, not treated as damage.
        if (s->name >= strtab->size || strtab->size - s->name < nameLength) continue;
        const auto name = src.read(strtab->offset + s->name, nameLength);
        if (!name || std::memcmp(name->constData(), SectionName, nameLength) != 0) continue;
        if (s->type == 8) // SHT_NOBITS: no content in the file
            return {};
        // The first section with the name decides; if its stamp does not parse, no later one is
        // tried.
        const auto content = src.read(s->offset, qMin<quint64>(s->size, MaxStampSize));
        return content ? ParseStamp(*content) : QString();
    }
    return {};
}

} // namespace

QString FileVersionFromElf(const QByteArray& Image) {
    try {
        return ReadStamp(TSource(&Image));
    } catch (...) {
        return {};
    }
}

QString GetFileVersionText(const QString& FileName) {
    try {
        QFile file(FileName);
        if (!file.open(QIODevice::ReadOnly)) return {};
        return ReadStamp(TSource(&file));
    } catch (...) {
        return {};
    }
}
