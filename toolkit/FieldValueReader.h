#pragma once

#include "platform/base/Currency.h"
#include "platform/data/DataTypes.h"

#include <QString>
#include <QStringView>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <vector>

class TClientDataSet;
class TField;
namespace kvo::data {
class RecordStore;
}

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

    bool IsNull() const;
    // The value as currency (ten-thousandths); 0 for null.
    int64_t CurrencyRaw() const;
    // Text kind: the stored text as it stands (not trimmed).
    QStringView Text(QString& buffer) const;
    // Integer kind.
    int64_t Integer() const;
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
    // row in the shown order through TClientDataSet::WithDisplayRow. True for the direct walk.
    static bool ForEachShownRow(TClientDataSet* dataSet, const std::vector<TFieldValueReader*>& readers,
                                const std::function<void()>& visit, bool allowStore = true);

private:
    uint32_t Slot() const;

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
