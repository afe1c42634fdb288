/*
 * Groups the visible rows of a source data set by some columns and writes one row per group, with
 * sums of other columns, into a destination data set. The field text is parsed into items, the
 * destination is rebuilt from the source's field types, and a single pass over the source collects
 * ids and sums in plain arrays. Only after that pass are the groups sorted and appended, so the
 * destination is written once per group and not once per row. The vectors of readers, keys, sums
 * and destination fields run in parallel by position, so they must be filled in the same order.
 */
#include "toolkit/SumDataSet.h"

#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/ColumnKeys.h"
#include "toolkit/FieldValueReader.h"
#include "toolkit/KeyPairs.h"

#include <algorithm>
#include <memory>

namespace {

struct TItem {
    QString Name; // lower case
    bool Sum = false;
};

// Splits the field text at commas and semicolons, dropping blank pieces and ignoring case. For
// example "Kind; Sum(Amount)" gives the group item "kind" and the sum item "amount". Item order
// becomes the destination's field order and the sort priority of the group columns.
std::vector<TItem> ParseItems(QString Names) {
    Names.replace(u';', u',');
    std::vector<TItem> items;
    for (const QString& piece : Names.split(u',')) {
        TItem item;
        item.Name = piece.trimmed().toLower();
        if (item.Name.startsWith(u"sum("_s)) {
            item.Sum = true;
            item.Name.remove(u"sum("_s);
            item.Name.remove(u')');
            item.Name = item.Name.trimmed();
        }
        if (!item.Name.isEmpty()) items.push_back(item);
    }
    return items;
}

// How a sum column adds up: exact integers, exact ten-thousandths, doubles, or through the field.
enum class TSumKind { Integer, Currency, Float, Field };

// Picks the accumulator from the source type. BCD shares the currency path, matching the currency
// field Execute creates for it; types outside the three numeric families are read through Float().
TSumKind SumKindOf(const TFieldValueReader& Reader) {
    const TFieldType t = Reader.Field()->DataType();
    if (IsIntegerType(t)) return TSumKind::Integer;
    if (t == ftCurrency || IsBcdType(t)) return TSumKind::Currency;
    if (IsFloatType(t)) return TSumKind::Float;
    return TSumKind::Field;
}

// Keeps a data set's controls disabled for the length of a scope, so that they are enabled again
// even when reading or posting raises.
class TControlsOff {
public:
    explicit TControlsOff(TClientDataSet* DataSet) : m_dataSet(DataSet) { m_dataSet->DisableControls(); }
    ~TControlsOff() { m_dataSet->EnableControls(); }

private:
    TClientDataSet* m_dataSet;
};

} // namespace

TSumDataSet::TSumDataSet(QObject* Owner) : QObject(Owner) {}

void TSumDataSet::Execute() {
    // Both data sets must be set beforehand; the check comes before anything in the destination is
    // touched.
    if (!m_cdsSource || !m_cdsDest) throw EKvoError(u"没有指定统计的数据"_s);
    const std::vector<TItem> items = ParseItems(m_fieldNames);

    m_cdsDest->Close();
    m_cdsDest->FieldDefs()->Clear();
    m_cdsDest->setIndexFieldNames(QString());
    std::vector<TField*> sources;
    for (const TItem& item : items) {
        TField* source = m_cdsSource->FieldByName(item.Name);
        sources.push_back(source);
        TFieldType type = source->DataType();
        // BCD columns become currency in the destination, because their sums are collected as raw
        // currency values.
        if (IsBcdType(type)) type = ftCurrency;
        m_cdsDest->FieldDefs()->Add(item.Name, type, IsTextType(type) ? source->Size() : 0);
    }
    m_cdsDest->CreateDataSet();
    m_cdsDest->setLogChanges(false);
    std::vector<TField*> dests;
    for (size_t i = 0; i < items.size(); ++i) {
        TField* dest = m_cdsDest->FieldByName(items[i].Name);
        dests.push_back(dest);
        dest->setDisplayLabel(sources[i]->DisplayLabel() + (items[i].Sum ? u"(合计)"_s : QString()));
        const TFieldType t = sources[i]->DataType();
        if (IsNumericType(t)) {
            dest->setDisplayFormat(sources[i]->DisplayFormat());
            dest->setEditFormat(sources[i]->EditFormat());
        } else if (IsDateType(t)) {
            dest->setDisplayFormat(sources[i]->DisplayFormat());
        }
    }
    // This check must stay ahead of the pass: without a group column, groupCols - 1 would wrap
    // around and keys[0] would not exist. The destination has already been rebuilt by now, so it
    // is left open and empty.
    if (std::none_of(items.begin(), items.end(), [](const TItem& item) { return !item.Sum; }))
        throw EKvoError(u"至少必须有一项没有合计的列"_s);

    // One pass over the shown rows: each group column maps its value to a small id, the ids
    // chain into one group id, and the sums of the group grow in plain arrays.
    std::vector<std::unique_ptr<TFieldValueReader>> readers;
    std::vector<TFieldValueReader*> readerList;
    std::vector<std::unique_ptr<TColumnKeys>> keys;
    std::vector<TFieldValueReader*> sumReaders;
    std::vector<TSumKind> sumKinds;
    std::vector<TField*> groupDests, sumDests;
    bool throughFields = false;
    for (size_t i = 0; i < items.size(); ++i) {
        readers.push_back(std::make_unique<TFieldValueReader>(sources[i]));
        TFieldValueReader* reader = readers.back().get();
        readerList.push_back(reader);
        if (items[i].Sum) {
            sumReaders.push_back(reader);
            sumKinds.push_back(SumKindOf(*reader));
            // A single column of this kind is enough to change the last argument of the row loop
            // for the whole pass.
            if (sumKinds.back() == TSumKind::Field) throughFields = true;
            sumDests.push_back(dests[i]);
        } else {
            keys.push_back(std::make_unique<TColumnKeys>(reader));
            groupDests.push_back(dests[i]);
        }
    }
    const size_t groupCols = keys.size();
    const size_t sumCols = sumReaders.size();
    // One pair table for each group column after the first; with a single group column there is
    // none and its id is the group id itself.
    std::vector<TKeyPairs> pairs(groupCols - 1);
    std::vector<uint32_t> groupIds; // per group, its id in every group column
    std::vector<int64_t> exactSums; // per group and sum column
    std::vector<double> floatSums;  // per group and sum column
    uint32_t groups = 0;
    std::vector<uint32_t> rowIds(groupCols);

    TControlsOff sourceOff(m_cdsSource);
    TControlsOff destOff(m_cdsDest);
    TFieldValueReader::ForEachShownRowInline(
        m_cdsSource, readerList,
        [&] {
            // Folds the row's ids from left to right into one group id. With two columns, rows
            // with ids (0,0), (0,1), (0,0) get groups 0, 1, 0, so the third row adds to the first
            // group.
            uint32_t group = rowIds[0] = keys[0]->IdOfRow();
            for (size_t c = 1; c < groupCols; ++c) {
                rowIds[c] = keys[c]->IdOfRow();
                group = pairs[c - 1].IdOf(group, rowIds[c]);
            }
            // Ids are expected to be handed out as 0, 1, 2 and so on, so an id equal to the count
            // marks a group not seen before. Its column ids and zeroed sums are appended at once,
            // which keeps every array indexable by group id.
            if (group == groups) {
                ++groups;
                groupIds.insert(groupIds.end(), rowIds.begin(), rowIds.end());
                exactSums.resize(exactSums.size() + sumCols, 0);
                floatSums.resize(floatSums.size() + sumCols, 0.0);
            }
            // Taken anew for each row, after the resize above, since growing the vectors may move
            // their storage. With 3 sum columns, group 2 starts at entry 6.
            int64_t* exact = exactSums.data() + size_t(group) * sumCols;
            double* floating = floatSums.data() + size_t(group) * sumCols;
            for (size_t j = 0; j < sumCols; ++j) {
                const TFieldValueReader* r = sumReaders[j];
                switch (sumKinds[j]) {
                case TSumKind::Integer:
                    exact[j] += r->Integer(); // 0 for null
                    break;
                case TSumKind::Currency:
                    exact[j] += r->CurrencyRaw();
                    break;
                case TSumKind::Float:
                case TSumKind::Field:
                    floating[j] += r->Float();
                    break;
                }
            }
        },
        !throughFields);

    // Result rows in ascending order of the group columns.
    std::vector<std::vector<uint32_t>> ranks;
    // Ids follow the order of first appearance, so each column's ranks are needed to compare
    // values. They are fetched after the pass, once all the ids exist.
    for (const auto& k : keys)
        ranks.push_back(k->Ranks());
    std::vector<uint32_t> order(groups);
    for (uint32_t g = 0; g < groups; ++g)
        order[g] = g;
    // Compares column by column, the first differing rank deciding. Distinct groups differ in at
    // least one id.
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        for (size_t c = 0; c < groupCols; ++c) {
            const uint32_t ra = ranks[c][groupIds[a * groupCols + c]];
            const uint32_t rb = ranks[c][groupIds[b * groupCols + c]];
            if (ra != rb) return ra < rb;
        }
        return false;
    });
    for (const uint32_t g : order) {
        m_cdsDest->Append();
        for (size_t c = 0; c < groupCols; ++c) {
            const uint32_t id = groupIds[g * groupCols + c];
            // A null group value is left unset in the appended row, so it forms a group of its
            // own.
            if (keys[c]->IsNullId(id)) continue;
            if (keys[c]->IsText())
                groupDests[c]->setAsString(keys[c]->TextOf(id));
            else
                groupDests[c]->setAsVariant(keys[c]->ValueOf(id));
        }
        for (size_t j = 0; j < sumCols; ++j) {
            switch (sumKinds[j]) {
            case TSumKind::Integer:
                sumDests[j]->setAsLargeInt(exactSums[g * sumCols + j]);
                break;
            case TSumKind::Currency:
                sumDests[j]->setAsCurrency(Currency::fromRaw(exactSums[g * sumCols + j]));
                break;
            case TSumKind::Float:
            case TSumKind::Field:
                sumDests[j]->setAsFloat(floatSums[g * sumCols + j]);
                break;
            }
        }
        m_cdsDest->Post();
    }
    // Runs while controls are still off; the guards release them when the function returns.
    m_cdsDest->First();
}
