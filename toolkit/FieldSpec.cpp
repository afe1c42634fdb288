/*
 * Turns tables of field descriptions into the fields of a client data set. Both DeclareFields
 * overloads run the same template, and DeclareDataSet creates and names a set before passing it to
 * them.
 */
#include "toolkit/FieldSpec.h"

#include "platform/data/ClientDataSet.h"

namespace {

template <class Range> void DeclareEach(TClientDataSet* DataSet, const Range& Fields) {
    for (const TFieldSpec& s : Fields) {
        // The flag counts only for string types; elsewhere Size is passed on as usual. A composed
        // string of Size 200 is added with size 0 and display width 200.
        const bool composed = (s.Flags & fsComposed) && IsStringType(s.Type);
        TField* f = DataSet->AddField(s.Type, QString::fromUtf16(s.Name), composed ? 0 : s.Size);
        if (composed) f->setDisplayWidth(s.Size);
        // A null or empty label leaves the field's label as AddField set it.
        if (s.Label && *s.Label) f->setDisplayLabel(QString::fromUtf16(s.Label));
        f->setRequired(s.Flags & fsRequired);
        f->setVisible(!(s.Flags & fsHidden));
        f->setReadOnly(s.Flags & fsReadOnly);
        // The first match wins, so fsKey together with fsNotSent is still a key. With none of the
        // three flags, the provider flags stay as AddField left them.
        if (s.Flags & fsKey)
            f->setProviderFlags(TProviderFlags(pfInUpdate) | pfInWhere | pfInKey);
        else if (s.Flags & fsNotSent)
            f->setProviderFlags({});
        else if (s.Flags & fsNotInWhere)
            f->setProviderFlags(TProviderFlags(pfInUpdate));
        // Only null means no format here; unlike a label, an empty string is still passed on.
        if (s.DisplayFormat) f->setDisplayFormat(QString::fromUtf16(s.DisplayFormat));
        if (s.EditFormat) f->setEditFormat(QString::fromUtf16(s.EditFormat));
    }
}

} // namespace

void DeclareFields(TClientDataSet* DataSet, std::initializer_list<TFieldSpec> Fields) {
    DeclareEach(DataSet, Fields);
}

void DeclareFields(TClientDataSet* DataSet, const std::vector<TFieldSpec>& Fields) {
    DeclareEach(DataSet, Fields);
}

TClientDataSet* DeclareDataSet(QObject* Owner, const QString& Name, const std::vector<TFieldSpec>& Fields) {
    auto* ds = new TClientDataSet(Owner);
    ds->setObjectName(Name);
    DeclareFields(ds, Fields);
    return ds;
}

TClientDataSet* DeclareDataSet(QObject* Owner, const QString& Name,
                               std::initializer_list<TFieldSpec> Fields) {
    auto* ds = new TClientDataSet(Owner);
    ds->setObjectName(Name);
    DeclareFields(ds, Fields);
    return ds;
}
