/*
 * Packs a file's name and bytes into one blob and takes them apart again; Encode and Decode share
 * one layout and have to change together.
 */
#include "crm/data/RecordAttachment.h"

#include <QtEndian>

namespace {

// The blob: this mark, the name's length in UTF-8 bytes (2 bytes, big-endian), the name, then
// the file's bytes.
constexpr char Mark[] = "KVOFILE1";
// Without the terminating zero: 8 bytes.
constexpr qsizetype MarkSize = sizeof(Mark) - 1;
constexpr qsizetype MaxNameBytes = 1024;

} // namespace

QByteArray TRecordAttachment::Encode() const {
    QByteArray name = FileName.toUtf8();
    // Decode refuses longer names, so the name is cut here.
    if (name.size() > MaxNameBytes) name.truncate(MaxNameBytes);
    QByteArray out;
    out.reserve(MarkSize + 2 + name.size() + Content.size());
    out.append(Mark, MarkSize);
    // For "a.txt" the length bytes are 00 05 and the content starts at 8 + 2 + 5 = 15.
    const quint16 size = qToBigEndian(quint16(name.size()));
    out.append(reinterpret_cast<const char*>(&size), 2);
    out.append(name);
    out.append(Content);
    return out;
}

std::optional<TRecordAttachment> TRecordAttachment::Decode(const QByteArray& Bytes) {
    // The size test comes first so that the two length bytes can be read.
    if (Bytes.size() < MarkSize + 2 || !Bytes.startsWith(QByteArrayView(Mark, MarkSize))) return std::nullopt;
    const qsizetype size = qFromBigEndian<quint16>(Bytes.constData() + MarkSize);
    if (size > MaxNameBytes || MarkSize + 2 + size > Bytes.size()) return std::nullopt;
    TRecordAttachment a;
    a.FileName = QString::fromUtf8(Bytes.mid(MarkSize + 2, size));
    a.Content = Bytes.mid(MarkSize + 2 + size);
    return a;
}
