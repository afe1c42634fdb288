/*
 * Sets up the list of finance categories, keyed, grouped and sorted by Category, and ties it to a
 * data module that the page creates as its own child; the edit dialog and the import check reach
 * the base frame through the overrides.
 */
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
    // Goes off together with the sort command, so that the Category order set above stays the only
    // one.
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
    // The callback answers from this page's own module whether a name from the column 科目 is
    // already held.
    CheckImportNewNames(Import, u"科目"_s,
                        [this](const QString& name) { return m_dmFinanceCategory->IsCategoryExists(name); });
}
