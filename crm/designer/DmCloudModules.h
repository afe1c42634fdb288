#pragma once

// The catalogue of module templates (system service): the published templates in CdsModules
// (Id, CatalogName, ModuleName, Discribe, AppendTime, DownloadCount, CompanyName, CompanyCode,
// Sequence), a template's field-definition rows, an install counted, a withdrawal and a
// publication.

#include <QByteArray>
#include <QObject>
#include <QString>

class TClientDataSet;
class TDmGlobal;

class TDmCloudModules : public QObject {
    Q_OBJECT
public:
    explicit TDmCloudModules(QObject* Owner);

    TClientDataSet* CdsModules() const { return m_cdsModules; }

    void Open();
    // The template's field-definition packet.
    QByteArray GetCloudModulesBlob(const QString& ModuleId);
    void IncCloudModuleDownloadCount(const QString& ModuleId);
    // Withdraws the template and drops its row.
    void DeleteCloudModule(const QString& ModuleId);
    void NewCloudModules(const QString& GroupName, const QString& ModuleName, const QString& Discribe,
                         const QByteArray& FieldsData, int Sequence);

private:
    TDmGlobal& Global() const;

    TClientDataSet* m_cdsModules;
};
