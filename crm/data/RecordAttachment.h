#pragma once

// What an attachment column of a record holds: a file's name and its bytes, as one blob. A blob
// in another form (written by another program) is not this client's to interpret: Decode says
// so, and callers keep it as it is.

#include <QByteArray>
#include <QString>

#include <optional>

struct TRecordAttachment {
    QString FileName; // the name the file was imported under, without folder
    QByteArray Content;

    QByteArray Encode() const;
    // Nullopt for bytes that are not an attachment of this form.
    static std::optional<TRecordAttachment> Decode(const QByteArray& Bytes);
};
