/*
 * Passes the template catalogue's operations to the system service under the current login and
 * keeps the fetched list in a data set of its own. Open fills that list, DeleteCloudModule also
 * removes the row locally, and the other calls leave it unchanged.
 */
#include "crm/designer/DmCloudModules.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoSystemWeb.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

TDmCloudModules::TDmCloudModules(QObject* Owner) : QObject(Owner) {
    setObjectName(u"DmCloudModules"_s);
    m_cdsModules = new TClientDataSet(this);
    m_cdsModules->setObjectName(u"CdsModules"_s);
}

// Found through the parent at every call, so the object needs an owner from which OwningGlobal can
// reach the TDmGlobal.
TDmGlobal& TDmCloudModules::Global() const {
    return *OwningGlobal(parent());
}

void TDmCloudModules::Open() {
    m_cdsModules->setData(
        UnpackVariant(Global().RIOSystemWeb()->GetCloudModules(Global().LoginId())).toByteArray());
    const struct {
        const char16_t *name, *label;
    } labels[] = {{u"CatalogName", u"类别"},     {u"ModuleName", u"模板名称"},    {u"Discribe", u"描述"},
                  {u"AppendTime", u"发布日期"},  {u"DownloadCount", u"下载次数"}, {u"CompanyName", u"作者"},
                  {u"CompanyCode", u"企业编号"}, {u"Sequence", u"次序"}};
    // Runs after setData, when the packet's columns exist; a column the packet lacks is skipped.
    for (const auto& l : labels)
        if (TField* f = m_cdsModules->FindField(QString::fromUtf16(l.name)))
            f->setDisplayLabel(QString::fromUtf16(l.label));
}

QByteArray TDmCloudModules::GetCloudModulesBlob(const QString& ModuleId) {
    return UnpackVariant(Global().RIOSystemWeb()->GetCloudModulesBlob(Global().LoginId(), ModuleId))
        .toByteArray();
}

void TDmCloudModules::IncCloudModuleDownloadCount(const QString& ModuleId) {
    Global().RIOSystemWeb()->IncCloudModuleDownloadCount(Global().LoginId(), ModuleId);
}

void TDmCloudModules::DeleteCloudModule(const QString& ModuleId) {
    // The service goes first: if it raises, the row stays in the list.
    Global().RIOSystemWeb()->DeleteCloudModule(Global().LoginId(), ModuleId);
    if (m_cdsModules->Active() && m_cdsModules->Locate(u"Id"_s, ModuleId)) {
        m_cdsModules->Delete();
        // Merged so that the local removal does not remain as a pending change.
        m_cdsModules->MergeChangeLog();
    }
}

// The list does not show the new template until Open is called again.
void TDmCloudModules::NewCloudModules(const QString& GroupName, const QString& ModuleName,
                                      const QString& Discribe, const QByteArray& FieldsData, int Sequence) {
    Global().RIOSystemWeb()->NewCloudModules(Global().LoginId(), GroupName, ModuleName, Discribe,
                                             PackVariant(FieldsData), Sequence);
}
