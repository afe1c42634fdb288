/*
 * Resolves a list's columns against its data set: named columns keep their order and unknown names
 * drop out, with no fallback even when none is found.
 */
#include "platform/office/StyleForm.h"

#include "platform/data/ClientDataSet.h"

QList<TField*> ColumnFields(const TStyleControl& Control) {
    QList<TField*> out;
    if (!Control.ReferDataSet) return out;
    if (!Control.Columns.isEmpty()) {
        for (const QString& name : Control.Columns)
            if (TField* f = Control.ReferDataSet->FindField(name)) out.append(f);
        return out;
    }
    for (TField* f : *Control.ReferDataSet->Fields()) {
        if (out.size() >= 6) break;
        if (f->Visible()) out.append(f);
    }
    return out;
}
