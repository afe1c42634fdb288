/*
 * Sets up the list of member classes, keyed by name and sorted by the lower sales bound, on a data
 * module that the page creates as its own child; the base frame gets the dialog and the import
 * check through the overrides.
 */
#include "erp/masterdata/FrameMemberClassBrowse.h"

#include "erp/masterdata/DmMemberClass.h"
#include "erp/masterdata/FormMemberClassEdit.h"
#include "toolkit/FormImportData.h"
#include "toolkit/FrameFastFilter.h"
#include "toolkit/SumDBGrid.h"

using namespace Qt::StringLiterals;

TFrameMemberClassBrowse::TFrameMemberClassBrowse(QWidget* Owner)
    : TFrameBrowseBase(Owner,
                       {.Caption = u"会员级别"_s,
                        .SourceName = u"DsMemberClass"_s,
                        .GroupFields = u"MemberClassName"_s,
                        .FixedGrouping = true,
                        .SortFields = u"FromSalesTotal Asc"_s,
                        .Columns = {u"MemberClassName"_s, u"FromSalesTotal"_s, u"ToSalesTotal"_s, u"Note"_s},
                        .ImportKeyFields = u"MemberClassName"_s,
                        .KeyField = u"MemberClassName"_s}),
      m_dmMemberClass(new TDmMemberClass(this)) {
    FastFilter()->hide();
    SetCommandVisible(TBrowseCommand::Sort, false);
    // Needed besides hiding the command, since the grid could otherwise sort by itself.
    Grid()->AutoSort = false;
}

void TFrameMemberClassBrowse::Open() {
    m_dmMemberClass->Open();
    OpenOn(m_dmMemberClass);
}

TFormEditBase* TFrameMemberClassBrowse::CreateEditDialog() {
    return new TFormMemberClassEdit(this);
}

void TFrameMemberClassBrowse::InnerCheckImportData(TFormImportData* Import) {
    // Only the names are tested here, not the sales bounds.
    CheckImportNewNames(Import, u"级别名称"_s,
                        [this](const QString& name) { return m_dmMemberClass->IsNameExists(name); });
}
