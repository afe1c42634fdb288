#include "platform/data/DataSetRoutines.h"

#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace kvo::data {

QByteArray dataSetToPacket(TClientDataSet* ds, bool withBlobs) {
    ds->First();
    return ds->CursorPacket(withBlobs);
}

void sortDataSet(TClientDataSet* ds, const QString& sortText) {
    TIndexDef* def = ds->IndexDefs()->AddIndexDef();
    def->setName(u"TempIndex"_s + QString::number(ds->IndexDefs()->Count() - 1));
    QString text = sortText;
    text.replace(u';', u',');
    QStringList fields, caseIns, desc;
    for (const QString& raw : text.split(u',')) {
        const QString item = raw.trimmed();
        const qsizetype blank = item.indexOf(u' ');
        if (blank < 0) continue;
        const QString name = item.left(blank).trimmed();
        const QString direction = item.mid(blank + 1).trimmed();
        if (name.isEmpty() || !ds->FindField(name)) continue;
        fields << name;
        caseIns << name;
        if (direction.compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0) desc << name;
    }
    def->setFields(fields.join(u';'));
    def->setCaseInsFields(caseIns.join(u';'));
    def->setDescFields(desc.join(u';'));
    try {
        ds->setIndexName(def->Name());
    } catch (const EKvoError&) {
        // An index that cannot be used leaves the order as it was.
    }
    ds->First();
}

QByteArray buildTopShare(TClientDataSet* ds, const QString& nameField, const QString& valueField,
                         int topCount) {
    TClientDataSet share;
    share.FieldDefs()->Add(u"ItemName"_s, ftString, 300);
    share.FieldDefs()->Add(u"ItemValue"_s, ftCurrency);
    share.FieldDefs()->Add(u"Percent"_s, ftCurrency);
    share.CreateDataSet();
    share.setIndexFieldNames(u"ItemName"_s);
    TField* itemName = share.FieldByName(u"ItemName"_s);
    TField* itemValue = share.FieldByName(u"ItemValue"_s);
    TField* percent = share.FieldByName(u"Percent"_s);
    TField* name = ds->FieldByName(nameField);
    TField* value = ds->FieldByName(valueField);

    for (ds->First(); !ds->Eof(); ds->Next()) {
        const QString n = name->AsString();
        if (share.FindKey({n})) {
            share.Edit();
        } else {
            share.Append();
            itemName->setAsString(n);
            itemValue->setAsCurrency(Currency());
        }
        itemValue->setAsCurrency(itemValue->AsCurrency() + value->AsCurrency());
        share.Post();
    }

    share.setIndexFieldNames(u"ItemValue"_s);
    Currency rest;
    while (share.RecordCount() > topCount && share.RecordCount() > 0) {
        share.First();
        rest += itemValue->AsCurrency();
        share.Delete();
    }
    if (rest > Currency()) {
        if (share.Locate(u"ItemName"_s, u"其它"_s)) {
            share.Edit();
        } else {
            share.Append();
            itemName->setAsString(u"其它"_s);
            itemValue->setAsCurrency(Currency());
        }
        itemValue->setAsCurrency(itemValue->AsCurrency() + rest);
        share.Post();
    }

    Currency total;
    for (share.First(); !share.Eof(); share.Next())
        total += itemValue->AsCurrency();
    if (total > Currency()) {
        for (share.First(); !share.Eof(); share.Next()) {
            // value × 100 / total to one place, half to even, without overflow.
            __int128 num = __int128(itemValue->AsCurrency().raw()) * 1000;
            const __int128 den = total.raw();
            __int128 q = num / den, r = num % den;
            const __int128 twice = (r < 0 ? -r : r) * 2;
            if (twice > den || (twice == den && q % 2 != 0)) q += num < 0 ? -1 : 1;
            share.Edit();
            percent->setAsCurrency(Currency::fromRaw(int64_t(q) * 1000));
            share.Post();
        }
    }
    sortDataSet(&share, u"ItemValue Desc"_s);
    return dataSetToPacket(&share, false);
}

} // namespace kvo::data
