/*
 * Turns a sort text such as "Total Desc; Name Asc" into an index on a client data set, and sums a
 * column by name into a small ranked table returned as a packet. Sort items are parsed, narrowed
 * to those with a direction, and applied as an index definition that becomes current. The summary
 * groups rows in a local data set, folds the small ones together, then passes that set through the
 * same sort and packet routines. Every routine given a data set moves its cursor.
 */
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

std::vector<SortTextItem> parseSortText(const QString& text) {
    std::vector<SortTextItem> items;
    // Splitting an empty text would still give one empty item, so a blank text returns here.
    if (text.trimmed().isEmpty()) return items;
    QString t = text;
    t.replace(u';', u',');
    for (const QString& raw : t.split(u',')) {
        const QString item = raw.trimmed();
        const qsizetype blank = item.indexOf(u' ');
        SortTextItem parsed;
        // The item is trimmed already, so a blank found in it has a word after it: "Total Desc"
        // gives Total, direction given, descending; "Total" gives no direction.
        parsed.fieldName = blank < 0 ? item : item.left(blank).trimmed();
        parsed.directionGiven = blank >= 0;
        parsed.descending = blank >= 0 && item.mid(blank + 1).trimmed().compare(QLatin1String("desc"),
                                                                                Qt::CaseInsensitive) == 0;
        items.push_back(parsed);
    }
    return items;
}

void sortDataSetBy(TClientDataSet* ds, const std::vector<SortTextItem>& items) {
    TIndexDefs* defs = ds->IndexDefs();
    const QString name = u"TempIndex"_s + QString::number(defs->Count());
    QStringList fields, desc;
    for (const SortTextItem& item : items) {
        const TField* f = item.fieldName.isEmpty() ? nullptr : ds->FindField(item.fieldName);
        if (!f) continue;
        fields.append(f->FieldName());
        if (item.descending) desc.append(f->FieldName());
    }
    // The order in force already (a page opened again on a shared cache it sorted before): the
    // index keeps its rows in that order, so nothing is sorted again.
    if (const int current = ds->IndexName().isEmpty() ? -1 : defs->IndexOf(ds->IndexName()); current >= 0) {
        // Only the current index is compared: "Total Desc; Name Asc" needs Total;Name in both
        // field lists and Total in the descending one.
        const TIndexDef* in = defs->Items(current);
        if (in->Fields() == fields.join(u';') && in->CaseInsFields() == fields.join(u';') &&
            in->DescFields() == desc.join(u';') && in->Options() == TIndexOptions{}) {
            ds->First();
            return;
        }
    }
    TIndexDef* def = defs->Add(name, fields.join(u';'));
    def->setCaseInsFields(fields.join(u';'));
    def->setDescFields(desc.join(u';'));
    try {
        ds->setIndexName(name);
    } catch (const EKvoError&) {
        // An index that cannot be used leaves the order as it was.
    }
    ds->First();
}

void sortDataSet(TClientDataSet* ds, const QString& sortText) {
    std::vector<SortTextItem> items = parseSortText(sortText);
    // An item without a direction is dropped, not sorted ascending: "Total; Name Asc" sorts by
    // Name alone.
    std::erase_if(items, [](const SortTextItem& item) { return !item.directionGiven; });
    sortDataSetBy(ds, items);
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
        // FindKey searches by the ItemName order set above: a known name adds to its sum, a new
        // one starts at zero.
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
    // The smallest of the largest topCount: items as large stay named with it, so equal shares
    // never fall on both sides of "其它" (items of nothing have no share to show either way).
    Currency least;
    if (topCount > 0 && share.RecordCount() > topCount) {
        // In ascending order this is the topCount-th largest: sums 5, 10, 20, 20, 30 with topCount
        // 2 go to record 4, so least is 20; 5 and 10 are folded and three names stay.
        share.setRecNo(share.RecordCount() - topCount + 1);
        least = itemValue->AsCurrency();
    }
    share.First();
    while (!share.Eof() && share.RecordCount() > topCount &&
           (least <= Currency() || itemValue->AsCurrency() < least)) {
        rest += itemValue->AsCurrency();
        // Delete leaves the cursor on the following row, so the loop needs no Next.
        share.Delete();
    }
    if (rest > Currency()) {
        // A source name may itself be "其它" and still be here; the rest is then added to its row.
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
            // q counts tenths of a percent: 1 of 16 gives 62 with exactly half left over, 62 is
            // even and stays, and 62 * 1000 ten-thousandths is 6.2.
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
