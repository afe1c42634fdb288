#pragma once

#include <QByteArray>
#include <QString>

// The Chinese Windows code page (GBK, code page 936) that texts, TXT exports and the saved-password
// scramble of this platform use.

// Characters GBK cannot hold become "?".
QByteArray ToGbk(const QString& Text);

// Bytes that are no GBK become U+FFFD.
QString FromGbk(const QByteArray& Bytes);
