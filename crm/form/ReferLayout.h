#pragma once

// The grid layout of another module's records as the reference picker and the related-records
// boxes show them, kept per user and module on the server: the order of the visible columns
// ("ReferFieldsOrder") and the sort ("ReferSortFields"); the picker and the boxes of one module
// share it.

#include <QString>

class TDmGlobal;
class TSumDBGrid;

namespace refer_layout {

// The texts read or written last, so an unchanged layout is not written again.
struct TKnownLayout {
    QString FieldsOrder;
    QString SortFields;
    bool Loaded = false;
};

// Moves the named columns to the front in the stored order and sorts by the stored sort. Errors
// of the server propagate.
void LoadReferLayout(TDmGlobal& Global, const QString& ModuleName, TSumDBGrid* Grid, TKnownLayout& Known);
// Writes the order (also when empty) and, when there is one, the sort: each only when it differs
// from what Known holds. Errors of the server propagate.
void SaveReferLayout(TDmGlobal& Global, const QString& ModuleName, TSumDBGrid* Grid, TKnownLayout& Known);

} // namespace refer_layout
