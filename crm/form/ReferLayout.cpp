/*
 * Carries a grid's column order and sort between the grid and the user's personal store, one text
 * each under the module's name. The caller keeps a TKnownLayout for the life of the grid: loading
 * fills it, and saving compares the grid with it.
 */
#include "crm/form/ReferLayout.h"

#include "toolkit/PersonalSettings.h"
#include "toolkit/SumDBGrid.h"

using namespace Qt::StringLiterals;

namespace refer_layout {

namespace {

const QString FieldsOrderApp = u"ReferFieldsOrder"_s;
const QString ReferSortFieldsApp = u"ReferSortFields"_s;

} // namespace

void LoadReferLayout(TDmGlobal& Global, const QString& ModuleName, TSumDBGrid* Grid, TKnownLayout& Known) {
    const TPersonalStore store = personal_settings::ErpStore(Global);
    Known.FieldsOrder = store.GetPersonal(FieldsOrderApp, ModuleName);
    Known.SortFields = store.GetPersonal(ReferSortFieldsApp, ModuleName);
    Known.Loaded = true;
    personal_settings::ApplyFieldsOrder(Grid, Known.FieldsOrder);
    if (!Known.SortFields.trimmed().isEmpty()) Grid->setSortFields(Known.SortFields);
}

void SaveReferLayout(TDmGlobal& Global, const QString& ModuleName, TSumDBGrid* Grid, TKnownLayout& Known) {
    const TPersonalStore store = personal_settings::ErpStore(Global);
    const QString order = personal_settings::FieldsOrderOf(Grid);
    if (!Known.Loaded || order != Known.FieldsOrder) {
        store.SetPersonal(FieldsOrderApp, ModuleName, order);
        // Set only after the write returns, so a save that throws is tried again next time.
        Known.FieldsOrder = order;
    }
    const QString sort = Grid->SortFields().trimmed();
    // A grid without a sort leaves the stored one in place, and the next load brings it back.
    if (!sort.isEmpty() && (!Known.Loaded || sort != Known.SortFields)) {
        store.SetPersonal(ReferSortFieldsApp, ModuleName, sort);
        Known.SortFields = sort;
    }
    Known.Loaded = true;
}

} // namespace refer_layout
