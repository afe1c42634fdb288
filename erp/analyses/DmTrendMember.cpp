/*
 * Counts members per item and registration month on the client. Open asks for the members
 * registered in the year and, for each answer row, finds or appends the matching row through the
 * index "ItemName;M" and raises its Quantity by one.
 */
#include "erp/analyses/DmTrendMember.h"

#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"

using namespace Qt::StringLiterals;

TDmTrendMember::TDmTrendMember(QObject* Owner) : TDmTrend(Owner) {
    SetRows(DeclareTrendRows(u"CdsResult"_s, {{u"Quantity", u"会员数量", ftInteger}}));
}

void TDmTrendMember::Open(int Y, const QString& FieldName) {
    RestartRows(Y, FieldName, u"ItemName;M"_s);
    const QString from = Day(QDate(Y, 1, 1)), to = Day(QDate(Y, 12, 31));
    const auto answer = Answer(Global().RIOErpWeb()->GetMember(
        Global().LoginId(), u"(RegisterDate >= '"_s + from + u"') and (RegisterDate <= '"_s + to + u"')"_s));
    // One answer row per member: counted per item and month here.
    const TField* item = answer->FieldByName(FieldName);
    const TField* registered = answer->FieldByName(u"RegisterDate"_s);
    TField* quantity = Rows()->FieldByName(u"Quantity"_s);
    for (answer->First(); !answer->Eof(); answer->Next()) {
        EditItemMonth(item->AsString(), registered->AsDateTime().date().month());
        // On a row just appended Quantity has no value yet and the count starts from 0, so three
        // March members of one item end at 3.
        quantity->setAsInteger(quantity->AsInteger() + 1);
        Rows()->Post();
    }
    Rows()->First();
}
