#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

struct zip;

// The zip container of an Office Open XML file, read from memory with limits that keep a
// hostile file from exhausting memory, and written to memory.
class TXlsxPackageReader {
public:
    // Throws EOfficeError (naming displayName) when the data is not a readable zip archive.
    TXlsxPackageReader(const QByteArray& data, const QString& displayName);
    ~TXlsxPackageReader();
    TXlsxPackageReader(const TXlsxPackageReader&) = delete;
    TXlsxPackageReader& operator=(const TXlsxPackageReader&) = delete;

    // Entry names in archive order.
    const QStringList& names() const { return m_names; }
    bool contains(const QString& name) const;
    // The whole entry; throws EOfficeError when it is missing, damaged or too large.
    std::string read(const QString& name) const;
    zip* handle() const { return m_zip; }
    long long indexOf(const QString& name) const;

private:
    QByteArray m_data; // the archive reads from this buffer
    QString m_displayName;
    zip* m_zip = nullptr;
    QStringList m_names;
};

class TXlsxPackageWriter {
public:
    explicit TXlsxPackageWriter(int compressionLevel);
    ~TXlsxPackageWriter();
    TXlsxPackageWriter(const TXlsxPackageWriter&) = delete;
    TXlsxPackageWriter& operator=(const TXlsxPackageWriter&) = delete;

    void add(const QString& name, std::string data);
    // Copies an entry as it is stored (no recompression).
    void copy(const QString& name, const TXlsxPackageReader& from);
    QByteArray finish();

private:
    int m_level;
    zip* m_zip = nullptr;
    struct zip_source* m_buffer = nullptr;
    std::vector<std::unique_ptr<std::string>> m_keep;
};
