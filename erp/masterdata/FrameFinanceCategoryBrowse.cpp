#include "erp/masterdata/FrameFinanceCategoryBrowse.h"

#include "erp/masterdata/DmFinanceCategory.h"
#include "erp/masterdata/FormFinanceCategoryEdit.h"
#include "toolkit/FormImportData.h"
#include "toolkit/FrameFastFilter.h"
#include "toolkit/SumDBGrid.h"

using namespace Qt::StringLiterals;

TFrameFinanceCategoryBrowse::TFrameFinanceCategoryBrowse(QWidget* Owner)
    : TFrameBrowseBase(Owner, {.Caption = u"科目"_s,
                               .SourceName = u"DsFinanceCategory"_s,
                               .GroupFields = u"Category"_s,
                               .FixedGrouping = true,
                               .SortFields = u"Category Asc"_s,
                               .Columns = {u"Category"_s, u"Note"_s},
                               .ImportKeyFields = u"Category"_s,
                               .KeyField = u"Category"_s}),
      m_dmFinanceCategory(new TDmFinanceCategory(this)) {
    FastFilter()->hide();
    SetCommandVisible(TBrowseCommand::Sort, false);
    Grid()->AutoSort = false;
}

void TFrameFinanceCategoryBrowse::Open() {
    m_dmFinanceCategory->Open();
    OpenOn(m_dmFinanceCategory);
}

TFormEditBase* TFrameFinanceCategoryBrowse::CreateEditDialog() {
    return new TFormFinanceCategoryEdit(this);
}

void TFrameFinanceCategoryBrowse::InnerCheckImportData(TFormImportData* Import) {
    RequireColumns(Import, {u"科目"_s});
    const int category = Import->FindCol(u"科目"_s);
    CheckImportKeys(
        Import, [&](int row) { return Import->Cells(category, row).trimmed(); },
        [&](const QString& key) {
            return m_dmFinanceCategory->IsCategoryExists(key) ? u"科目不能重复，数据库中已存在相同的记录"_s
                                                              : QString();
        },
        [](int earlier, const QString&) {
            return u"科目不能重复，与第"_s + QString::number(earlier) + u"行重复"_s;
        });
}
