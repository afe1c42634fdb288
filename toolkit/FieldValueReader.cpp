/*
 * Reads a field's value row by row, from a column vector of the record store or through the field
 * itself. The constructor settles that choice once, along with the grouping kind; the reads branch
 * on it and take the slot from the walk in progress or, outside one, from the data set's active
 * row. Ordinal and ValueOfOrdinal are a pair: one makes a number key, the other turns it back into
 * a value.
 */
#include "toolkit/FieldValueReader.h"

#include "platform/data/ClientDataSet.h"
#include "platform/data/DateCodec.h"
#include "platform/data/PacketCommon.h"
#include "platform/data/RecordStore.h"

using namespace Qt::StringLiterals;

using kvo::data::StoreKind;

namespace {

// Rounds down where C++ division rounds toward zero: FloorDiv(-1, 86400000) has q = 0 and a
// remainder of -1, the signs differ, so the result is -1. b must not be 0.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

} // namespace

TFieldValueReader::TFieldValueReader(TField* field)
    : m_field(field), m_dataSet(field ? field->DataSet() : nullptr) {
    if (!field) return;
    const TFieldType t = field->DataType();
    if (IsTextType(t))
        m_groupKind = Kind::Text;
    else if (IsIntegerType(t))
        m_groupKind = Kind::Integer;
    else if (IsDayType(t))
        m_groupKind = Kind::Day;
    else if (IsFloatType(t))
        m_groupKind = Kind::Number;
    else
        m_groupKind = Kind::Other;
    // Leaving early keeps m_source at Field; the grouping kind set above still holds.
    if (field->FieldKind() != fkData || !m_dataSet || !m_dataSet->level()) return;
    m_store = m_dataSet->level();
    const int col = m_store->schema().indexOf(field->FieldName());
    if (col < 0 || col >= m_store->columnCount()) return;
    const kvo::data::Column& column = m_store->column(col);
    if (column.kind != kvo::data::storeKindFor(field->DataType())) return;
    // Read in place only from a vector that holds every slot; anything else goes through the
    // field, so a change in how the store keeps a kind costs speed, never correctness.
    const size_t slots = m_store->slotCount();
    // An empty store would pass size >= slots as 0 >= 0; slots > 0 leaves it on the field route.
    // The choice is not made again, so a reader built then stays there once rows arrive.
    const auto holds = [slots](size_t size) { return slots > 0 && size >= slots; };
    switch (column.kind) {
    case StoreKind::Int32:
    case StoreKind::Date:
        if (holds(column.i32.size())) m_source = Source::I32;
        break;
    case StoreKind::Int64:
    case StoreKind::DateTime:
        if (holds(column.i64.size())) m_source = Source::I64;
        break;
    case StoreKind::Double:
        if (holds(column.f64.size())) m_source = Source::F64;
        break;
    case StoreKind::Currency:
        // Currency is kept as doubles or as whole ten-thousandths, and the two need separate
        // sources: 1.5 is 1.5 in one and 15000 in the other.
        if (holds(column.f64.size()))
            m_source = Source::F64Currency;
        else if (holds(column.i64.size()))
            m_source = Source::I64Currency;
        break;
    case StoreKind::Bcd:
        if (holds(column.dec.size()) && holds(column.decScale.size())) m_source = Source::Bcd;
        break;
    case StoreKind::Text:
        if (holds(column.ref.size())) m_source = Source::Text;
        break;
    default:
        break;
    }
    if (m_source != Source::Field) m_column = col;
}

uint32_t TFieldValueReader::ActiveSlot() const {
    return m_dataSet->activeRow().slot;
}

bool TFieldValueReader::FieldIsNull() const {
    return m_field->IsNull();
}

// Null sends the caller to the row-by-row walk. The last test compares counts: 100 records against
// 98 display rows means the two differ, and the store must not be walked.
const kvo::data::RowList* TFieldValueReader::DirectRecords(TClientDataSet* ds,
                                                           const std::vector<TFieldValueReader*>& readers,
                                                           bool allowStore) {
    kvo::data::RecordStore* store = ds->level();
    // A filter that is switched on but has a blank text and no handler hides nothing, so it does
    // not rule out the direct walk.
    bool direct = allowStore && store && ds->State() == dsBrowse && !ds->DataSetField() && !store->parent() &&
                  (!ds->Filtered() || (ds->Filter().trimmed().isEmpty() && !ds->OnFilterRecord));
    for (const TFieldValueReader* r : readers)
        if (r->m_source == Source::Field || r->m_store != store || r->m_dataSet != ds) direct = false;
    if (!direct || readers.empty()) return nullptr;
    const kvo::data::RowList& records = store->group(0);
    return int(records.size()) == ds->DisplayRowCount() ? &records : nullptr;
}

bool TFieldValueReader::ForEachShownRow(TClientDataSet* ds, const std::vector<TFieldValueReader*>& readers,
                                        const std::function<void()>& visit, bool allowStore) {
    // The inline version calls back here with allowStore false when DirectRecords gives it null,
    // which ends the recursion.
    if (allowStore && DirectRecords(ds, readers, true))
        return ForEachShownRowInline(ds, readers, visit, true);
    const int rows = ds->DisplayRowCount();
    for (int row = 0; row < rows; ++row)
        ds->WithDisplayRow(row, visit);
    return false;
}

// Takes what CurrencyRaw does not settle inline, such as a currency double with more than four
// decimals: 0.12345 scales to 1234.5, which is not whole, so currencyFromDouble converts it.
int64_t TFieldValueReader::CurrencyRawSlow() const {
    if (m_source == Source::Field || m_source == Source::Text)
        return m_field->IsNull() ? 0 : m_field->AsCurrency().raw();
    const uint32_t s = Slot();
    if (s == kvo::data::NoSlot || m_store->isNull(m_column, s)) return 0;
    switch (m_source) {
    case Source::I32:
        return int64_t(m_store->i32(m_column, s)) * Currency::Scale;
    case Source::I64:
        return m_store->i64(m_column, s) * Currency::Scale;
    case Source::I64Currency:
        return m_store->i64(m_column, s);
    case Source::F64:
    case Source::F64Currency:
        return kvo::data::currencyFromDouble(m_store->f64(m_column, s)).raw();
    case Source::Bcd:
        return m_store->bcd(m_column, s).toCurrency().raw();
    default:
        return m_field->AsCurrency().raw();
    }
}

// The view points into the store or into buffer, so the caller must keep buffer alive and
// unchanged while using it.
QStringView TFieldValueReader::TextSlow(QString& buffer) const {
    if (m_source == Source::Text) {
        const uint32_t s = Slot();
        if (s == kvo::data::NoSlot || m_store->isNull(m_column, s)) return {};
        return m_store->text(m_column, s);
    }
    buffer = m_field->AsString();
    return buffer;
}

QStringView TFieldValueReader::TextAt(uint32_t slot) const {
    if (m_source != Source::Text || slot == kvo::data::NoSlot || m_store->isNull(m_column, slot)) return {};
    return m_store->text(m_column, slot);
}

int64_t TFieldValueReader::IntegerSlow() const {
    if (m_source != Source::Field && m_groupKind == Kind::Integer && IsNull()) return 0;
    if (m_source == Source::I32 && m_groupKind == Kind::Integer) return m_store->i32(m_column, Slot());
    if (m_source == Source::I64 && m_groupKind == Kind::Integer) return m_store->i64(m_column, Slot());
    // A date's whole number is its day.
    if (m_groupKind == Kind::Day) return IsNull() ? 0 : Day();
    return m_field->AsLargeInt();
}

// Does not test for null; callers ask IsNull first, as IntegerSlow does.
int64_t TFieldValueReader::Day() const {
    if (m_source == Source::I32 && m_field->DataType() == ftDate) return m_store->i32(m_column, Slot());
    // Milliseconds count from 0 and days from 1: 0 gives day 1, 86400000 gives day 2, and -1
    // floors to -1 and gives day 0, where truncation would give 1.
    if (m_source == Source::I64 && m_field->DataType() != ftDate)
        return FloorDiv(m_store->i64(m_column, Slot()), kvo::data::dates::MsPerDay) + 1;
    return kvo::data::dates::dayFromDate(m_field->AsDateTime().date());
}

QString TFieldValueReader::AsString() const {
    return m_field->AsString();
}

// The field route must give the same numbers as the store route, or keys from two readers of one
// type would not match.
int64_t TFieldValueReader::Ordinal() const {
    if (IsNull()) return 0;
    if (m_source == Source::I32) return m_store->i32(m_column, Slot());
    if (m_source == Source::I64) return m_store->i64(m_column, Slot());
    // Doubles and decimals are keyed at four decimals, so 1.00001 and 1.00002 share a key.
    if (m_source != Source::Field && m_source != Source::Text) return CurrencyRaw();
    const TFieldType t = m_field->DataType();
    if (IsIntegerType(t)) return m_field->AsLargeInt();
    if (t == ftDate) return kvo::data::dates::dayFromDate(m_field->AsDateTime().date());
    if (t == ftTime) return m_field->AsDateTime().time().msecsSinceStartOfDay();
    if (IsDateType(t)) return kvo::data::dates::msFromDateTime(m_field->AsDateTime());
    if (t == ftBoolean) return m_field->AsBoolean() ? 1 : 0;
    return m_field->AsCurrency().raw();
}

double TFieldValueReader::Float() const {
    if (IsNull()) return 0.0;
    switch (m_source) {
    case Source::F64:
    case Source::F64Currency:
        return m_store->f64(m_column, Slot());
    case Source::I32:
        // A date column also reads as I32, but its day number is not the field's float value, so
        // only integers are converted here.
        if (m_groupKind != Kind::Integer) break;
        return double(m_store->i32(m_column, Slot()));
    case Source::I64:
        if (m_groupKind != Kind::Integer) break;
        return double(m_store->i64(m_column, Slot()));
    case Source::I64Currency:
        return double(m_store->i64(m_column, Slot())) / double(Currency::Scale);
    case Source::Bcd:
        return m_store->bcd(m_column, Slot()).toDouble();
    default:
        break;
    }
    return m_field->AsFloat();
}

// Reads each key in the unit Ordinal made it in for that type. A null was keyed 0 and comes back
// as the value for 0, so the caller must keep nulls apart.
QVariant TFieldValueReader::ValueOfOrdinal(TFieldType Type, int64_t Ordinal) {
    namespace dates = kvo::data::dates;
    if (IsIntegerType(Type)) return QVariant::fromValue(qlonglong(Ordinal));
    if (Type == ftDate) return dates::dateFromDay(Ordinal);
    if (Type == ftTime) return QTime::fromMSecsSinceStartOfDay(int(Ordinal));
    if (IsDateType(Type)) return dates::dateTimeFromMs(Ordinal);
    if (Type == ftBoolean) return Ordinal != 0;
    return QVariant::fromValue(Currency::fromRaw(Ordinal));
}

QString TFieldValueReader::DayText(int64_t day) {
    return kvo::data::dates::dateFromDay(day).toString(u"yyyy-MM-dd"_s);
}
