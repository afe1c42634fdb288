/*
 * Shows the depots of the session's shared cache and checks imports on the pair of shop and depot
 * name. Open must run before an import check, which queries the cache it stored.
 */
#include "erp/masterdata/FrameDepotBrowse.h"

#include "core/DmGlobal.h"
#include "erp/masterdata/DmDepot.h"
#include "erp/masterdata/FormDepotEdit.h"
#include "platform/base/Errors.h"
#include "toolkit/FormImportData.h"

using namespace Qt::StringLiterals;

TFrameDepotBrowse::TFrameDepotBrowse(QWidget* Owner)
    : TFrameBrowseBase(Owner, {.Caption = u"仓库"_s,
                               .SourceName = u"DsDepot"_s,
                               .GroupFields = u"NodeName"_s,
                               .FixedGrouping = true,
                               .SortFields = u"NodeName Asc;DepotName Asc"_s,
                               .ImportKeyFields = u"NodeName;DepotName"_s,
                               .KeyField = u"DepotId"_s}) {}

void TFrameDepotBrowse::Open() {
    // Without a session the pointer is null and the next line would dereference it.
    if (!::DmGlobal) throw EKvoError(u"尚未登录"_s);
    m_dmDepot = ::DmGlobal->DmDepot();
    OpenOn(m_dmDepot);
}

TFormEditBase* TFrameDepotBrowse::CreateEditDialog() {
    return new TFormDepotEdit(this);
}

void TFrameDepotBrowse::InnerCheckImportData(TFormImportData* Import) {
    RequireColumns(Import, {u"所属门店"_s, u"仓库名称"_s});
    const int node = Import->FindCol(u"所属门店"_s);
    const int depot = Import->FindCol(u"仓库名称"_s);
    CheckImportKeys(
        Import,
        [&](int row) {
            // The separator keeps pairs apart: shop "AB" with depot "C" and shop "A" with depot
            // "BC" would otherwise both give "ABC".
            return Import->Cells(node, row).trimmed() + QChar(0x1F) + Import->Cells(depot, row).trimmed();
        },
        [&](const QString& key) {
            // The key holds a separator even when a cell is empty, and split keeps empty parts, so
            // parts[1] exists.
            const QStringList parts = key.split(QChar(0x1F));
            return m_dmDepot->IsNameExists(parts[0], parts[1])
                       ? u"所属门店+仓库名称的组合不能重复，数据库中已存在相同的记录"_s
                       : QString();
        },
        [](int earlier, const QString&) {
            return u"所属门店+仓库名称的组合不能重复，与第"_s + QString::number(earlier) + u"行重复"_s;
        });
}
