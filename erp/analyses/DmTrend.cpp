/*
 * Keeps the one data set of item-and-month rows that a trend fills, together with the steps for
 * filling it. A derived constructor declares the rows and hands them over with SetRows; its Open
 * calls RestartRows before writing, turns server packets into data sets with Answer and stores
 * them through CopyMonths, AddMonths or EditItemMonth. These helpers share m_rows and its current
 * record, so a caller of EditItemMonth or AppendItemMonth has to post before moving on. Masking
 * works through display formats: RestartRows sets them and Hidden reads them back.
 */
#include "erp/analyses/DmTrend.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/Global.h"
#include "platform/base/DisplayFormat.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"

using namespace Qt::StringLiterals;

TDmTrend::TDmTrend(QObject* Owner) : TDataModule(Owner) {}

QString TDmTrend::Day(const QDate& Date) {
    return Date.toString(u"yyyy-MM-dd"_s);
}

Currency TDmTrend::Ratio(Currency Num, Currency Den, int Decimals) {
    // One rounding of the exact quotient, not of a quotient already rounded to four places.
    int64_t scale = 1;
    for (int i = 0; i < Decimals; ++i)
        scale *= 10;
    // q is the quotient in units of the last wanted decimal, and the next line brings it back to
    // raw units. 2500 / 80 to one decimal is 312.5 such units, which half-even rounding makes 312,
    // hence 31.2. The scaled numerator has to fit in 64 bits.
    const int64_t q = DivRoundHalfEven(Num.raw() * scale, Den.raw());
    return Currency::fromRaw(q * (Currency::Scale / scale));
}

std::unique_ptr<TClientDataSet> TDmTrend::Answer(const QVariant& Packed) {
    const QVariant data = UnpackVariant(Packed);
    if (data.isNull()) throw EKvoError(u"服务器没有返回数据"_s);
    auto answer = std::make_unique<TClientDataSet>();
    answer->setData(data.toByteArray());
    return answer;
}

TClientDataSet* TDmTrend::DeclareTrendRows(const QString& Name, const std::vector<TFieldSpec>& Measures) {
    std::vector<TFieldSpec> fields = {{u"ItemName", u"", ftWideString, 100}, {u"M", u"月份", ftInteger}};
    fields.insert(fields.end(), Measures.begin(), Measures.end());
    return DeclareDataSet(this, Name, fields);
}

void TDmTrend::DeclareFigures(const QString& Module, const QStringList& Fields) {
    m_figures.emplace_back(Module, Fields);
}

// Relies on the mask RestartRows puts on the field; a name that is not among the rows counts as
// not hidden.
bool TDmTrend::Hidden(const QString& Field) const {
    const TField* f = m_rows->FindField(Field);
    return f && kvo::IsMaskedFormat(f->DisplayFormat());
}

void TDmTrend::RestartRows(int Y, const QString& FieldName, const QString& Index) {
    m_year = Y;
    m_fieldName = FieldName;
    if (m_rows->Active()) m_rows->Close();
    // The old index is cleared before the data set is created anew, and the wanted one is set
    // afterwards; FindKey in EditItemMonth depends on it being "ItemName;M".
    m_rows->setIndexFieldNames(QString());
    m_rows->CreateDataSet();
    m_rows->setLogChanges(false);
    m_rows->setIndexFieldNames(Index);
    for (const auto& [module, fields] : m_figures) {
        if (Global().DmErpPermission()->CheckPermission(module, u"查看"_s, QString(), false)) continue;
        for (const QString& name : fields)
            if (TField* f = m_rows->FindField(name)) {
                f->setDisplayFormat(u"*"_s);
                f->setEditFormat(u"*"_s);
            }
    }
}

void TDmTrend::EditItemMonth(const QString& Item, int M) {
    if (m_rows->FindKey({Item, M})) {
        m_rows->Edit();
        return;
    }
    AppendItemMonth(Item, M);
}

void TDmTrend::AppendItemMonth(const QString& Item, int M) {
    m_rows->Append();
    m_rows->FieldByName(u"ItemName"_s)->setAsString(Item);
    m_rows->FieldByName(u"M"_s)->setAsInteger(M);
}

// Appends without looking for an existing row, so an answer that holds the same item and month
// twice gives two rows.
void TDmTrend::CopyMonths(const TClientDataSet& Answer, const QStringList& Measures,
                          const std::function<void(TClientDataSet* Rows)>& PerRow) {
    if (Answer.FieldCount() < 2 + Measures.size()) throw EKvoError(u"服务器返回的数据不完整"_s);
    std::vector<TField*> to;
    for (const QString& m : Measures)
        to.push_back(m_rows->FieldByName(m));
    TClientDataSet& answer = const_cast<TClientDataSet&>(Answer);
    for (answer.First(); !answer.Eof(); answer.Next()) {
        AppendItemMonth(answer.Fields()->Fields(0)->AsString(), answer.Fields()->Fields(1)->AsInteger());
        for (size_t i = 0; i < to.size(); ++i)
            to[i]->setValue(answer.Fields()->Fields(int(i) + 2)->Value());
        if (PerRow) PerRow(m_rows);
        m_rows->Post();
    }
}

void TDmTrend::AddMonths(const TClientDataSet& Answer, const QStringList& Measures, int Sign) {
    if (Answer.FieldCount() < 2 + Measures.size()) throw EKvoError(u"服务器返回的数据不完整"_s);
    TClientDataSet& answer = const_cast<TClientDataSet&>(Answer);
    for (answer.First(); !answer.Eof(); answer.Next()) {
        EditItemMonth(answer.Fields()->Fields(0)->AsString(), answer.Fields()->Fields(1)->AsInteger());
        for (int i = 0; i < Measures.size(); ++i) {
            const TField* from = answer.Fields()->Fields(i + 2);
            // A skipped null leaves the measure as it was, so it stays empty when no answer has a
            // figure for it. Receipts of 10 followed by returns of 3 with Sign -1 give 7, and
            // returns alone give -3.
            if (from->IsNull()) continue;
            TField* to = m_rows->FieldByName(Measures[i]);
            if (IsIntegerType(to->DataType()))
                to->setAsLargeInt((to->IsNull() ? 0 : to->AsLargeInt()) + Sign * from->AsLargeInt());
            else
                to->setAsCurrency((to->IsNull() ? Currency() : to->AsCurrency()) + from->AsCurrency() * Sign);
        }
        m_rows->Post();
    }
}

void TDmTrend::SetProfitRate(TClientDataSet* Rows) {
    const TField* cost = Rows->FieldByName(u"FirstInTotal"_s);
    const TField* profit = Rows->FieldByName(u"FirstInProfitTotal"_s);
    // Asking for a cost above 0 also keeps Ratio from dividing by zero.
    if (cost->IsNull() || profit->IsNull() || cost->AsCurrency() <= Currency() ||
        profit->AsCurrency() <= Currency())
        return;
    Rows->FieldByName(u"ProfitRate"_s)
        ->setAsCurrency(Ratio(profit->AsCurrency() * 100, cost->AsCurrency(), 1));
}

QString TDmTrend::SendDelta(const QVariant&) {
    throw EKvoError(u"报表数据不能修改"_s);
}
