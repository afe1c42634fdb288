/*
 * Runs the shift list on the shared browse page. The constructor hands the base its columns, sort
 * order and keys, and Open loads the module before binding the page to it. The overrides supply
 * the edit dialog and the checks a sheet must pass before it is imported.
 */
#include "shop/attendance/FrameWorkClassBrowse.h"

#include "shop/attendance/DmWorkClass.h"
#include "shop/attendance/FormWorkClassEdit.h"
#include "toolkit/FormImportData.h"

using namespace Qt::StringLiterals;

TFrameWorkClassBrowse::TFrameWorkClassBrowse(QWidget* Owner)
    : TFrameBrowseBase(
          Owner, {.Caption = u"班次"_s,
                  .SourceName = u"DsWorkClass"_s,
                  .GroupFields = u"WorkClassName"_s,
                  .SortFields = u"WorkClassName Asc"_s,
                  .Columns = {u"WorkClassName"_s, u"FromH"_s, u"FromM"_s, u"ToH"_s, u"ToM"_s, u"Note"_s},
                  .ImportKeyFields = u"WorkClassName"_s,
                  .KeyField = u"WorkClassId"_s}),
      m_dmWorkClass(new TDmWorkClass(this)) {}

void TFrameWorkClassBrowse::Open() {
    m_dmWorkClass->Open();
    OpenOn(m_dmWorkClass);
}

TFormEditBase* TFrameWorkClassBrowse::CreateEditDialog() {
    return new TFormWorkClassEdit(this);
}

void TFrameWorkClassBrowse::InnerCheckImportData(TFormImportData* Import) {
    const QString title = u"班次名称"_s;
    RequireColumns(Import, {title});
    const int col = Import->FindCol(title);
    // The key is the trimmed name, compared without letter case: "Early " in one row and "early"
    // in a later one count as the same shift. The message then carries the number of the earlier
    // row.
    CheckImportKeys(
        Import, [&](int row) { return Import->Cells(col, row).trimmed(); },
        [&](const QString& name) {
            return m_dmWorkClass->IsNameExists(name) ? u"班次名称不能重复，数据库中已存在相同的记录"_s
                                                     : QString();
        },
        [&](int earlier, const QString&) {
            return u"班次名称不能重复，与第"_s + QString::number(earlier) + u"行重复"_s;
        },
        Qt::CaseInsensitive);
}
