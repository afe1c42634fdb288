#pragma once

// Shared body of the packet fuzz targets: open the bytes, then use everything a page would use
// (read every field of every row, nested rows too, write both packet forms and the delta).

#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"

#include <QByteArray>

namespace kvo::fuzz {

inline void readAll(TClientDataSet* ds, int depth) {
    int rows = 0;
    for (ds->First(); !ds->Eof() && rows < 2000; ds->Next(), ++rows) {
        for (TField* f : *ds->Fields()) {
            (void)f->AsString();
            (void)f->DisplayText();
            (void)f->OldValue();
            if (auto* nf = dynamic_cast<TDataSetField*>(f); nf && depth < 8)
                readAll(nf->NestedDataSet(), depth + 1);
        }
        (void)ds->UpdateStatus();
    }
}

inline void exercise(const QByteArray& bytes) {
    try {
        TClientDataSet ds;
        ds.setData(bytes);
        readAll(&ds, 0);
        const QByteArray bin = ds.Data();
        const QByteArray xml = ds.SaveToBytes(dfXML);
        (void)ds.Delta();
        TClientDataSet again;
        again.setData(bin);
        TClientDataSet fromXml;
        fromXml.setData(xml);
        if (ds.FieldCount() > 0) ds.setIndexFieldNames(ds.Fields()->Fields(0)->FieldName());
        ds.CancelUpdates();
    } catch (const EKvoError&) {
        // Refused with the platform's error: that is the expected way out.
    }
}

} // namespace kvo::fuzz
