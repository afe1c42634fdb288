/*
 * Builds balance histories from opening sums and signed movements, in two forms that share one set
 * of field names. BuildSummary works alone on an empty result. The detail form takes three calls
 * in this order: AddOpenings, AddMovements, RunBalance. Called after AddMovements, AddOpenings
 * would find the keys of the movements and leave out their zero openings. The result keeps the
 * index set last, and the input sets end on their first rows.
 */
#include "erp/reports/HistoryShape.h"

#include "platform/base/Currency.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"

#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace history_shape {

namespace {

// A null amount counts as zero, so a sum can start from a field never written.
Currency MoneyOf(const TField* Field) {
    return Field->IsNull() ? Currency() : Field->AsCurrency();
}

// The values stand in the order of Key, which must be the order of the index fields that FindKey
// searches by.
QVariantList KeyOf(const QStringList& Key, const TClientDataSet* Rows) {
    QVariantList values;
    for (const QString& k : Key)
        values << Rows->FieldByName(k)->AsString();
    return values;
}

// The key's row of Result, found or appended (with its described fields); left in edit.
void EditKeyRow(const THistoryShape& Shape, TClientDataSet* From, TClientDataSet* Result) {
    if (Result->FindKey(KeyOf(Shape.Key, From))) {
        Result->Edit();
        return;
    }
    // The described fields come from the row that first brings the key in; later rows of that key
    // leave them as they are.
    Result->Append();
    for (const QString& name : Shape.Key + Shape.Described)
        if (const TField* f = From->FindField(name); f && Result->FindField(name))
            Result->FieldByName(name)->setValue(f->Value());
}

void AddAmount(TField* Field, Currency Amount) {
    Field->setAsCurrency(MoneyOf(Field) + Amount);
}

} // namespace

// Works through the openings, then the movements, then the ends. A key with opening 100 and
// movements of 30 and -50 gets increase 30, decrease 50 and end 80.
void BuildSummary(const THistoryShape& Shape, TClientDataSet* Prior, TClientDataSet* Detail,
                  TClientDataSet* Result) {
    Result->setIndexFieldNames(Shape.Key.join(u';'));
    TField* start = Result->FieldByName(Shape.Start);
    TField* inc = Result->FieldByName(Shape.Inc);
    TField* dec = Result->FieldByName(Shape.Dec);
    TField* end = Result->FieldByName(Shape.End);
    {
        TQuietScope quiet(Result);
        const TField* opening = Prior->FieldByName(Shape.PriorAmount);
        for (Prior->First(); !Prior->Eof(); Prior->Next()) {
            EditKeyRow(Shape, Prior, Result);
            start->setAsCurrency(MoneyOf(start) + MoneyOf(opening));
            Result->Post();
        }
        const TField* amount = Detail->FieldByName(Shape.Amount);
        for (Detail->First(); !Detail->Eof(); Detail->Next()) {
            EditKeyRow(Shape, Detail, Result);
            const Currency a = MoneyOf(amount);
            // Zero goes to the decrease, where it changes no sum but turns a null into 0.
            if (a.raw() > 0)
                AddAmount(inc, a);
            else
                AddAmount(dec, -a);
            Result->Post();
        }
        // The ends wait for a pass of their own, because a later movement could still change a
        // key's increase or decrease.
        for (Result->First(); !Result->Eof(); Result->Next()) {
            Result->Edit();
            end->setAsCurrency(MoneyOf(start) + MoneyOf(inc) - MoneyOf(dec));
            Result->Post();
        }
    }
    Prior->First();
    Detail->First();
    Result->First();
}

void AddOpenings(const THistoryShape& Shape, TClientDataSet* Prior, TClientDataSet* Detail,
                 TClientDataSet* Result, const QDate& FromDate) {
    const QString note = FromDate.addDays(-1).toString(u"yyyy-MM-dd"_s) + u" 结余"_s;
    TField* end = Result->FieldByName(Shape.End);
    TField* noteField = Result->FieldByName(u"Note"_s);
    {
        TQuietScope quiet(Result);
        const TField* opening = Prior->FieldByName(Shape.PriorAmount);
        // Prior rows are appended without a search, so Prior must hold one row per key: RunBalance
        // would take a second one for a movement and overwrite its balance.
        for (Prior->First(); !Prior->Eof(); Prior->Next()) {
            Result->Append();
            for (const QString& name : Shape.Key + Shape.Described)
                if (const TField* f = Prior->FindField(name); f && Result->FindField(name))
                    Result->FieldByName(name)->setValue(f->Value());
            end->setAsCurrency(MoneyOf(opening));
            noteField->setAsString(note);
            Result->Post();
        }
        Result->setIndexFieldNames(Shape.Key.join(u';'));
        for (Detail->First(); !Detail->Eof(); Detail->Next()) {
            if (Result->FindKey(KeyOf(Shape.Key, Detail))) continue;
            Result->Append();
            for (const QString& name : Shape.Key + Shape.Described)
                if (const TField* f = Detail->FindField(name); f && Result->FindField(name))
                    Result->FieldByName(name)->setValue(f->Value());
            // RunBalance takes a key's first row as the opening and does not add its movement,
            // hence this zero row.
            end->setAsCurrency(Currency());
            noteField->setAsString(note);
            Result->Post();
        }
    }
    Prior->First();
    Detail->First();
}

void AddMovements(const THistoryShape& Shape, TClientDataSet* Detail, TClientDataSet* Result,
                  const std::function<void()>& PerRow) {
    // The amount is left out of the copied pairs because it is split into increase and decrease
    // below.
    std::vector<std::pair<TField*, const TField*>> copied;
    for (TField* f : *Result->Fields())
        if (const TField* from = Detail->FindField(f->FieldName());
            from && f->FieldName().compare(Shape.Amount, Qt::CaseInsensitive) != 0)
            copied.emplace_back(f, from);
    const TField* amount = Detail->FieldByName(Shape.Amount);
    TField* inc = Result->FieldByName(Shape.Inc);
    TField* dec = Result->FieldByName(Shape.Dec);
    {
        TQuietScope quiet(Result);
        for (Detail->First(); !Detail->Eof(); Detail->Next()) {
            Result->Append();
            for (const auto& [to, from] : copied)
                if (!from->IsNull()) to->setValue(from->Value());
            const Currency a = MoneyOf(amount);
            if (a.raw() > 0)
                inc->setAsCurrency(a);
            else
                dec->setAsCurrency(-a);
            if (PerRow) PerRow();
            Result->Post();
        }
    }
    Detail->First();
}

// IndexFields must begin with the key's fields, so that a key's rows adjoin, and must sort its
// opening row first. It must not contain the end column, which is rewritten during the walk.
void RunBalance(const THistoryShape& Shape, TClientDataSet* Result, const QString& IndexFields) {
    Result->setIndexFieldNames(IndexFields);
    TField* inc = Result->FieldByName(Shape.Inc);
    TField* dec = Result->FieldByName(Shape.Dec);
    TField* end = Result->FieldByName(Shape.End);
    Currency running;
    QVariantList key;
    // With an empty Key each row's key equals the initial one, so this flag alone makes the first
    // row the opening.
    bool first = true;
    {
        TQuietScope quiet(Result);
        for (Result->First(); !Result->Eof(); Result->Next()) {
            const QVariantList rowKey = KeyOf(Shape.Key, Result);
            if (first || rowKey != key) {
                // The key's opening row (no date: first within its key).
                first = false;
                key = rowKey;
                running = MoneyOf(end);
                continue;
            }
            running = running + MoneyOf(inc) - MoneyOf(dec);
            Result->Edit();
            end->setAsCurrency(running);
            Result->Post();
        }
    }
    Result->First();
}

} // namespace history_shape
