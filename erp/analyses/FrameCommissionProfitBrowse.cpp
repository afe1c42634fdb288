/*
 * Lists the profit commission bands, fixed in the order of FromProfit, with the sort command and
 * the quick filter hidden. The page creates its data module as its own child, but only after the
 * base constructor has run, so loading is left to Open.
 */
#include "erp/analyses/FrameCommissionProfitBrowse.h"

#include "erp/analyses/DmCommissionProfit.h"
#include "erp/analyses/FormCommissionProfitEdit.h"
#include "toolkit/FrameFastFilter.h"
#include "toolkit/SumDBGrid.h"

using namespace Qt::StringLiterals;

TFrameCommissionProfitBrowse::TFrameCommissionProfitBrowse(QWidget* Owner)
    : TFrameBrowseBase(Owner, {.Caption = u"毛利提成方案"_s,
                               .SourceName = u"DsCommissionProfit"_s,
                               .FixedGrouping = true,
                               .SortFields = u"FromProfit Asc"_s,
                               .Columns = {u"FromProfit"_s, u"ToProfit"_s, u"CommissionRate"_s},
                               .ReloadAfterImport = true,
                               .KeyField = u"Id"_s}),
      m_dmCommissionProfit(new TDmCommissionProfit(this)) {
    SetCommandVisible(TBrowseCommand::Sort, false);
    FastFilter()->hide();
    // The bands read in one order only.
    Grid()->AutoSort = false;
}

// The module is opened first, so that the page is attached to a module already open.
void TFrameCommissionProfitBrowse::Open() {
    m_dmCommissionProfit->Open();
    OpenOn(m_dmCommissionProfit);
}

TFormEditBase* TFrameCommissionProfitBrowse::CreateEditDialog() {
    return new TFormCommissionProfitEdit(this);
}
