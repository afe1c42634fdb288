/*
 * Loads and saves a user's page layout: the group fields of a tree and the column order of a grid,
 * each kept as one text under the page's key. The work goes through a store of two functions, so
 * the same loading and saving run on any store; the short overloads use the one that reaches the
 * server through the global login object. Loading lets errors through to the caller, while saving
 * swallows them.
 */
#include "toolkit/PersonalSettings.h"

#include "toolkit/DBTreeView.h"
#include "toolkit/SumDBGrid.h"

#include "core/DmGlobal.h"
#include "platform/base/Errors.h"

using namespace Qt::StringLiterals;

namespace personal_settings {

// The store keeps a pointer to Global, which must outlive it.
TPersonalStore ErpStore(TDmGlobal& Global) {
    TDmGlobal* global = &Global;
    TPersonalStore store;
    store.GetPersonal = [global](const QString& app, const QString& key) -> QString {
        return global->RIOErpWeb()->GetPersonal(global->LoginId(), app, key);
    };
    store.SetPersonal = [global](const QString& app, const QString& key, const QString& value) {
        global->RIOErpWeb()->SetPersonal(global->LoginId(), app, key, value);
    };
    return store;
}

// Looks up the login object on each call, not when the store is made, so the store can be created
// before sign-in and follows a later change of login.
TPersonalStore ErpStore() {
    TPersonalStore store;
    store.GetPersonal = [](const QString& app, const QString& key) -> QString {
        if (!DmGlobal) throw EKvoError(u"尚未登录"_s);
        return ErpStore(*DmGlobal).GetPersonal(app, key);
    };
    store.SetPersonal = [](const QString& app, const QString& key, const QString& value) {
        if (!DmGlobal) throw EKvoError(u"尚未登录"_s);
        ErpStore(*DmGlobal).SetPersonal(app, key, value);
    };
    return store;
}

// Moves the listed columns to the front one by one; unlisted ones follow. For columns A, B, C, D
// the text "C,A" gives C, A, B, D. Unknown names are skipped without using up a position, and an
// empty text changes nothing.
void ApplyFieldsOrder(TSumDBGrid* Grid, const QString& FieldsOrder) {
    const QString text = FieldsOrder.trimmed();
    if (text.isEmpty()) return;
    int position = 0;
    const auto names = text.split(u',');
    for (const auto& name : names) {
        TColumn* column = Grid->FindColumnByName(name);
        if (!column || position >= Grid->ColumnCount()) continue;
        // A name listed twice keeps its first place.
        if (column->Index() < position) continue;
        column->setIndex(position);
        ++position;
    }
}

// Hidden columns are left out, so applying the text later puts them behind the listed ones.
QString FieldsOrderOf(const TSumDBGrid* Grid) {
    QStringList names;
    for (int i = 0; i < Grid->ColumnCount(); ++i)
        if (Grid->Columns(i)->Visible()) names.append(Grid->Columns(i)->FieldName());
    return names.join(u',');
}

// Tree and Grid may each be null, for a page that lacks one. The default grouping applies when
// nothing is stored.
void LoadPageSettings(const TPersonalStore& Store, const QString& Key, TDBTreeView* Tree,
                      const QString& DefaultGroupFields, TSumDBGrid* Grid) {
    if (Tree) {
        QString group = Store.GetPersonal(GroupFieldsApp, Key);
        if (group.isEmpty()) group = DefaultGroupFields;
        Tree->setGroupFields(group);
    }
    if (Grid) ApplyFieldsOrder(Grid, Store.GetPersonal(FieldsOrderApp, Key));
}

// Empty values are not written, so what was stored before stays. The grouping goes first; if
// writing it fails, the column order is not written either.
void SavePageSettings(const TPersonalStore& Store, const QString& Key, TDBTreeView* Tree, TSumDBGrid* Grid) {
    try {
        if (Tree && !Tree->GroupFields().isEmpty())
            Store.SetPersonal(GroupFieldsApp, Key, Tree->GroupFields());
        if (Grid) {
            const QString order = FieldsOrderOf(Grid);
            if (!order.isEmpty()) Store.SetPersonal(FieldsOrderApp, Key, order);
        }
    } catch (...) {
        // A page always closes; its layout is simply not kept this time.
    }
}

void LoadPageSettings(const QString& Key, TDBTreeView* Tree, const QString& DefaultGroupFields,
                      TSumDBGrid* Grid) {
    LoadPageSettings(ErpStore(), Key, Tree, DefaultGroupFields, Grid);
}

void SavePageSettings(const QString& Key, TDBTreeView* Tree, TSumDBGrid* Grid) {
    SavePageSettings(ErpStore(), Key, Tree, Grid);
}

} // namespace personal_settings
