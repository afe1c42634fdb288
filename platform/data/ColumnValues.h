#pragma once

// One field's values over the rows of a data set, read in bulk (TClientDataSet::ReadColumn):
// one typed array per kind of field, so sums, statistics, grouping and export loop over plain
// arrays instead of going through the field row by row.

#include <QString>
#include <QStringView>
#include <QVariant>

#include <cstdint>
#include <vector>

enum class TColumnOrder : uint8_t {
    Shown, // row i of the result is display row i
    Any    // the rows the data set shows, in an unspecified order
};

struct TColumnValues {
    // How the values are held; decided by the field's type alone.
    enum class Kind : uint8_t {
        Integer,  // integers: integer fields; booleans as 0 and 1
        Currency, // integers: ten-thousandths, exact (currency; BCD rounded to four places)
        Float,    // floats: float fields
        Date,     // integers: day number (0001-01-01 is day 1)
        Time,     // integers: milliseconds since midnight
        DateTime, // integers: milliseconds since 0001-01-01 00:00 (kvo::data::dates)
        Text,     // texts: string and memo fields
        Variant   // variants: everything else (bytes, blobs, nested sets)
    };

    Kind kind = Kind::Variant;
    std::vector<uint8_t> nulls; // 1 where the value is null (its slot in the array is 0 or empty)
    std::vector<int64_t> integers;
    std::vector<double> floats;
    std::vector<QStringView> texts; // views into the data set (or into `ownedTexts`)
    std::vector<QVariant> variants;
    std::vector<QString> ownedTexts; // texts of calculated fields (reserved up front: never moves)

    size_t size() const { return nulls.size(); }
    bool isNull(size_t i) const { return nulls[i] != 0; }
};
