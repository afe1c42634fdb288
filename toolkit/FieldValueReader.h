#pragma once

#include "platform/base/Currency.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataTypes.h"
#include "platform/data/RecordStore.h"

#include <QString>
#include <QStringView>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <vector>

#include <cmath>

// Reads one field of the row a data set is reading (its cursor, or the display row of
// TClientDataSet::WithDisplayRow) straight from the column store when the field is a stored
// data field, so walking a large data set costs no conversion and no allocation per row.
// Calculated and lookup fields are read through the field.
class TFieldValueReader {
public:
    enum class Kind { Text, Integer, Day, Number, Other };

    explicit TFieldValueReader(TField* field);

    TField* Field() const { return m_field; }
    // How the value is best read for grouping: Text (a stored text), Integer, Day (date and
    // date-time fields by their day), Number (float, currency, BCD) or Other.
    Kind GroupKind() const { return m_groupKind; }

    [[gnu::always_inline]] bool IsNull() const {
        if (m_source == Source::Field) return FieldIsNull();
        const uint32_t s = Slot();
        return s == kvo::data::NoSlot || m_store->isNull(m_column, s);
    }
    // The value as currency (ten-thousandths); 0 for null. Always inline: sums over a million
    // rows call it per cell, and the compiler left it a call.
    [[gnu::always_inline]] int64_t CurrencyRaw() const {
        if (m_source == Source::I64Currency) {
            const uint32_t s = Slot();
            return s == kvo::data::NoSlot ? 0 : m_store->moneyRawOrZero(m_column, s);
        }
        if (m_source == Source::Bcd) {
            const uint32_t s = Slot();
            if (s == kvo::data::NoSlot || m_store->isNull(m_column, s)) return 0;
            int64_t raw = 0;
            if (m_store->bcdAsMoneyRaw(m_column, s, raw)) return raw;
        }
        if (m_source == Source::I32) {
            const uint32_t s = Slot();
            if (s == kvo::data::NoSlot || m_store->isNull(m_column, s)) return 0;
            return int64_t(m_store->i32(m_column, s)) * Currency::Scale;
        }
        if (m_source == Source::F64Currency) {
            // The exact ten-thousandths of the stored double when it has them (nearly always).
            const uint32_t s = Slot();
            if (s == kvo::data::NoSlot || m_store->isNull(m_column, s)) return 0;
            const double v = m_store->f64(m_column, s);
            if (std::fabs(v) < 1e11) {
                // Whole ten-thousandths after scaling: nothing to round.
                const double scaled = v * 10000.0;
                const int64_t whole = int64_t(scaled);
                if (double(whole) == scaled) return whole;
            }
        }
        return CurrencyRawSlow();
    }
    // Text kind read in place (TextInPlace): false for null, else the stored text in out. These
    // hot reads are always inline: sums and groups over a million rows call them per cell.
    [[gnu::always_inline]] bool TextIfSet(QStringView& out) const {
        const uint32_t s = Slot();
        return s != kvo::data::NoSlot && m_store->textIfSet(m_column, s, out);
    }
    // Text kind: the stored text as it stands (not trimmed).
    QStringView Text(QString& buffer) const {
        if (m_source != Source::Text) return TextSlow(buffer);
        const uint32_t s = Slot();
        if (s == kvo::data::NoSlot || m_store->isNull(m_column, s)) return {};
        return m_store->text(m_column, s);
    }
    // Integer kind (a date: its day number; a number: as the field gives it whole); 0 when null
    // (a null cell's storage holds no value).
    [[gnu::always_inline]] int64_t Integer() const {
        if (m_source == Source::I32 && m_groupKind == Kind::Integer) {
            const uint32_t s = Slot();
            if (s == kvo::data::NoSlot || m_store->isNull(m_column, s)) return 0;
            return m_store->i32(m_column, s);
        }
        return IntegerSlow();
    }
    // Day kind: the day number (0001-01-01 is 1).
    int64_t Day() const;
    // Any kind: the value read as text.
    QString AsString() const;
    // The value as one number that compares as the value does, for keys: integers as they are,
    // dates by their day number, times and date-times by their milliseconds, other numbers as
    // ten-thousandths. Meaningless for text; 0 for null.
    int64_t Ordinal() const;
    // Number kinds: the value as a double; 0 for null.
    double Float() const;
    // Turns an ordinal of this field's type back into a value a field of that type takes.
    static QVariant ValueOfOrdinal(TFieldType Type, int64_t Ordinal);

    // The store slot of the row being read (valid until the rows change). With TextAt, a text
    // field read in place is read again later without the data set's cursor.
    uint32_t CurrentSlot() const { return Slot(); }
    bool TextInPlace() const { return m_source == Source::Text; }
    QStringView TextAt(uint32_t Slot) const;

    static QString DayText(int64_t day); // "yyyy-MM-dd"

    // Calls visit once for every row the data set shows, with the readers reading that row.
    // When the data set shows every record it holds (browsing, no filter, not a detail set),
    // every reader reads in place and allowStore is set, the records are walked in the store
    // directly, in the order they were added (not the data set's index order); otherwise row by
    // row in the shown order through TClientDataSet::WithDisplayRow. Either way every answer of
    // the readers, and every field of the data set, reads the visited row. True for the direct
    // walk.
    static bool ForEachShownRow(TClientDataSet* dataSet, const std::vector<TFieldValueReader*>& readers,
                                const std::function<void()>& visit, bool allowStore = true);
    // The same with the visit inlined into the walk (hot loops over millions of rows).
    template <class Visit>
    static bool ForEachShownRowInline(TClientDataSet* dataSet, const std::vector<TFieldValueReader*>& readers,
                                      Visit&& visit, bool allowStore = true) {
        const kvo::data::RowList* records = DirectRecords(dataSet, readers, allowStore);
        if (!records) return ForEachShownRow(dataSet, readers, std::function<void()>(visit), false);
        const kvo::data::RecordStore* store = readers.empty() ? nullptr : readers.front()->m_store;
        uint32_t slot = kvo::data::NoSlot;
        TWalkBinding binding(readers, &slot);
        // What is not read in place (a text's AsString, a date's Float, any field the visit
        // reads itself) goes through the fields: they read the walked record too.
        const TClientDataSet::TRecordWalk fields(dataSet);
        records->forEach([&](uint32_t rec) {
            slot = store->cur(rec);
            fields.Read(rec, slot);
            visit();
        });
        return true;
    }

private:
    // The records to walk in the store directly, or null when the shown rows must be read row by row.
    static const kvo::data::RowList*
    DirectRecords(TClientDataSet* dataSet, const std::vector<TFieldValueReader*>& readers, bool allowStore);
    // Points the readers at the walked slot while it lives.
    struct TWalkBinding {
        TWalkBinding(const std::vector<TFieldValueReader*>& Readers, const uint32_t* Slot)
            : readers(Readers) {
            for (TFieldValueReader* r : readers)
                r->m_walkSlot = Slot;
        }
        ~TWalkBinding() {
            for (TFieldValueReader* r : readers)
                r->m_walkSlot = nullptr;
        }
        const std::vector<TFieldValueReader*>& readers;
    };

    [[gnu::always_inline]] uint32_t Slot() const { return m_walkSlot ? *m_walkSlot : ActiveSlot(); }
    uint32_t ActiveSlot() const;
    bool FieldIsNull() const;
    int64_t CurrencyRawSlow() const;
    QStringView TextSlow(QString& buffer) const;
    int64_t IntegerSlow() const;

    TField* m_field = nullptr;
    TClientDataSet* m_dataSet = nullptr;
    kvo::data::RecordStore* m_store = nullptr;
    int m_column = -1;
    // Where the value is read from; Field: through the field.
    enum class Source { Field, I32, I64, F64, F64Currency, I64Currency, Bcd, Text };
    Source m_source = Source::Field;
    Kind m_groupKind = Kind::Other;
    // Set while ForEachShownRow walks the store: the slot of the row being visited.
    const uint32_t* m_walkSlot = nullptr;
};
