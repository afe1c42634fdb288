#pragma once

// Appends many rows at the end of a browsing data set straight into its column store: no
// Append/Post per row, no events, no validation and no variants. Meant for rows a module builds
// itself (a comparison's result, a report's lines), where a million rows through the fields
// cost seconds. Each row is posted as Post posts it (logged when the data set logs changes), and
// the data set and its clones take it into their views. A text wider than its field, or an
// integer out of the field's range, raises as the field raises.
//
//   TRowAppender rows(Cds);
//   const int code = rows.Column(Cds->FieldByName(u"Code"_s));
//   for (...) {
//       rows.BeginRow();
//       rows.SetText(code, text);
//       rows.EndRow();
//   }
//
// Disable the data set's controls meanwhile (TQuietScope) when anything shows it.

#include "platform/data/RecordStore.h"

#include <QStringView>

#include <cstdint>
#include <vector>

class TClientDataSet;
class TField;

class TRowAppender {
public:
    // EDatabaseError unless the data set is active, browsing, writable and not a nested level.
    explicit TRowAppender(TClientDataSet* DataSet);
    ~TRowAppender(); // a row begun and not ended is dropped
    TRowAppender(const TRowAppender&) = delete;
    TRowAppender& operator=(const TRowAppender&) = delete;

    // The handle of a stored field of the data set: EDatabaseError for any other field.
    int Column(TField* Field);

    // Room for that many more rows, asked for once instead of row by row.
    void Reserve(uint32_t Rows);

    // A row appended here, whose values later rows may repeat.
    struct TRow {
        uint32_t slot = kvo::data::NoSlot;
    };

    void BeginRow(); // every value null until set
    void SetText(int Column, QStringView Value);
    void SetInteger(int Column, int64_t Value);
    // The value the column has in an earlier row of this batch; a text is shared, not copied,
    // so a product's name on a million lines is stored once.
    void SetSame(int Column, TRow Row);
    TRow EndRow();

private:
    struct TTarget {
        int column;
        kvo::data::StoreKind kind;
        int maxText; // 0: any width
        int64_t low, high;
        QString name;
    };
    const TTarget& Target(int Column) const;

    TClientDataSet* m_dataSet;
    kvo::data::RecordStore* m_store;
    std::vector<TTarget> m_targets;
    uint32_t m_slot = kvo::data::NoSlot;
};
