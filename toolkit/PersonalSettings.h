#pragma once

// Per-user page layout kept on the server: a page's tree grouping ("GroupFields") and the order
// of its grid columns ("FieldsOrder"), both under the page's key (its module name or caption).
// A page reads them when it opens its data and writes them back when it is destroyed. Reading
// errors stop the page's opening; writing errors are ignored, so a page always closes.

#include <QString>

#include <functional>

using namespace Qt::StringLiterals;

class TDBTreeView;
class TDmGlobal;
class TSumDBGrid;

// Where the values live: by default the ERP service of the signed-in user (GetPersonal and
// SetPersonal with the login id); tests and tools may supply their own.
struct TPersonalStore {
    std::function<QString(const QString& ApplicationName, const QString& KeyName)> GetPersonal;
    std::function<void(const QString& ApplicationName, const QString& KeyName, const QString& KeyValue)>
        SetPersonal;
};

namespace personal_settings {

inline const QString GroupFieldsApp = u"GroupFields"_s;
inline const QString FieldsOrderApp = u"FieldsOrder"_s;

// The signed-in user's store on the ERP service (through DmGlobal, or a given login object).
TPersonalStore ErpStore();
TPersonalStore ErpStore(TDmGlobal& Global);

// Reads the grouping (the default when none is stored) into the tree, which builds it; with a
// grid, also moves the grid's columns into the stored order. Errors of the store propagate.
void LoadPageSettings(const TPersonalStore& Store, const QString& Key, TDBTreeView* Tree,
                      const QString& DefaultGroupFields, TSumDBGrid* Grid = nullptr);
// Writes the tree's grouping (when not empty) and, with a grid, the visible columns' order
// (when not empty). Every error is swallowed; an error in the first write skips the second.
void SavePageSettings(const TPersonalStore& Store, const QString& Key, TDBTreeView* Tree,
                      TSumDBGrid* Grid = nullptr);

// The stored column order applied to a grid: named columns first, in the stored order.
void ApplyFieldsOrder(TSumDBGrid* Grid, const QString& FieldsOrder);
// The field names of the grid's visible columns in on-screen order, joined by ",".
QString FieldsOrderOf(const TSumDBGrid* Grid);

// The same with the ERP store.
void LoadPageSettings(const QString& Key, TDBTreeView* Tree, const QString& DefaultGroupFields,
                      TSumDBGrid* Grid = nullptr);
void SavePageSettings(const QString& Key, TDBTreeView* Tree, TSumDBGrid* Grid = nullptr);

} // namespace personal_settings
