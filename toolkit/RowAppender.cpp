/*
 * Writes rows cell by cell into the data set's column store, bypassing its fields. A caller asks
 * Column for a handle to each field, then calls BeginRow, the setters and EndRow for each row.
 * These calls share m_slot, the one open row, which is NoSlot between rows; every setter goes
 * through Target, which checks both the handle and that a row is open. The slot is either posted
 * by EndRow or freed by the next BeginRow or the destructor.
 */
#include "toolkit/RowAppender.h"

#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"

#include <limits>
#include <utility>

using namespace Qt::StringLiterals;
using kvo::data::NoRec;
using kvo::data::NoSlot;
using kvo::data::StoreKind;

TRowAppender::TRowAppender(TClientDataSet* DataSet) : m_dataSet(DataSet), m_store(DataSet->level()) {
    if (!DataSet->Active() || !m_store)
        throw EDatabaseError(u"数据集“%1”没有打开"_s.arg(DataSet->objectName()));
    if (DataSet->State() != dsBrowse)
        throw EDatabaseError(u"数据集“%1”正在编辑"_s.arg(DataSet->objectName()));
    if (DataSet->ReadOnly()) throw EDatabaseError(u"数据集“%1”为只读，不能修改"_s.arg(DataSet->objectName()));
    // Rows of a nested level belong to a master record, which this does not choose.
    if (DataSet->DataSetField())
        throw EDatabaseError(u"数据集“%1”是嵌套数据集，不能成批追加"_s.arg(DataSet->objectName()));
}

TRowAppender::~TRowAppender() {
    if (m_slot != NoSlot) m_store->freeSlot(m_slot);
}

int TRowAppender::Column(TField* Field) {
    const int column = Field->FieldKind() == fkData ? m_store->schema().indexOf(Field->FieldName()) : -1;
    const TFieldType type = Field->DataType();
    const StoreKind kind = column >= 0 ? m_store->column(column).kind : StoreKind::Text;
    // The store's kind alone does not decide: the field's own type must belong to the same family,
    // so another type that happens to be held in an integer column is refused.
    const bool text = kind == StoreKind::Text && IsTextType(type);
    const bool integer = (kind == StoreKind::Int32 || kind == StoreKind::Int64) && IsIntegerType(type);
    if (column < 0 || Field->DataSet() != m_dataSet || !(text || integer))
        throw EDatabaseError(u"字段“%1”不能成批追加"_s.arg(Field->FieldName()));
    TTarget t{column,
              kind,
              0,
              std::numeric_limits<int64_t>::min(),
              std::numeric_limits<int64_t>::max(),
              Field->DisplayLabel()};
    // Types outside this test keep maxText at 0, which SetText takes as no limit.
    if ((IsStringType(type) || type == ftGuid) && Field->Size() > 0) t.maxText = Field->Size();
    // An accepted column holds 32 or 64 bits, wider than the small types: 70000 fits the store but
    // not an ftWord field, so the field's own range is kept here for SetInteger.
    switch (type) {
    case ftSmallint:
        t.low = -32768, t.high = 32767;
        break;
    case ftShortint:
        t.low = -128, t.high = 127;
        break;
    case ftByte:
        t.low = 0, t.high = 255;
        break;
    case ftWord:
        t.low = 0, t.high = 65535;
        break;
    case ftInteger:
    case ftAutoInc:
        t.low = std::numeric_limits<int32_t>::min(), t.high = std::numeric_limits<int32_t>::max();
        break;
    case ftLongWord:
        t.low = 0, t.high = 0xFFFFFFFFll;
        break;
    default:
        break;
    }
    m_targets.push_back(std::move(t));
    return int(m_targets.size()) - 1;
}

const TRowAppender::TTarget& TRowAppender::Target(int Column) const {
    if (Column < 0 || size_t(Column) >= m_targets.size())
        throw EDatabaseError(u"成批追加的字段编号 %1 无效"_s.arg(Column));
    if (m_slot == NoSlot) throw EDatabaseError(u"数据集“%1”没有正在追加的行"_s.arg(m_dataSet->objectName()));
    return m_targets[size_t(Column)];
}

void TRowAppender::Reserve(uint32_t Rows) {
    m_store->reserveSlots(m_store->slotCount() + Rows);
    m_store->reserveRecords(Rows);
}

void TRowAppender::BeginRow() {
    if (m_slot != NoSlot) m_store->freeSlot(m_slot);
    // Cleared before the new slot is asked for: if allocSlot raises, the destructor must not free
    // the old slot a second time.
    m_slot = NoSlot;
    m_slot = m_store->allocSlot();
}

void TRowAppender::SetText(int Column, QStringView Value) {
    const TTarget& t = Target(Column);
    if (t.kind != StoreKind::Text) throw EDatabaseError(u"字段“%1”不是文本字段"_s.arg(t.name));
    if (t.maxText > 0 && Value.size() > t.maxText)
        throw EDatabaseError(
            u"%1的内容太长（%2个字符），最多 %3 个字符"_s.arg(t.name).arg(Value.size()).arg(t.maxText));
    m_store->setText(t.column, m_slot, Value);
}

void TRowAppender::SetInteger(int Column, int64_t Value) {
    const TTarget& t = Target(Column);
    if (t.kind != StoreKind::Int32 && t.kind != StoreKind::Int64)
        throw EDatabaseError(u"字段“%1”不是整数字段"_s.arg(t.name));
    if (Value < t.low || Value > t.high)
        throw EConvertError(u"数值 %1 超出字段“%2”的范围"_s.arg(Value).arg(t.name));
    if (t.kind == StoreKind::Int32)
        m_store->setI32(t.column, m_slot, int32_t(Value));
    else
        m_store->setI64(t.column, m_slot, Value);
}

void TRowAppender::SetSame(int Column, TRow Row) {
    const TTarget& t = Target(Column);
    // Only a posted row's values: an edit's cells may still change.
    const std::vector<uint64_t>& current = m_store->currentSlotBits();
    // The bits stand 64 to a word, so slot 70 is bit 6 of word 1. Both bounds are tested first
    // because the lookup would otherwise read past the vector.
    if (Row.slot >= m_store->slotCount() || (Row.slot >> 6) >= current.size() ||
        !((current[Row.slot >> 6] >> (Row.slot & 63)) & 1))
        throw EDatabaseError(u"成批追加的行无效"_s);
    m_store->copyCellValue(t.column, Row.slot, m_slot);
}

TRowAppender::TRow TRowAppender::EndRow() {
    if (m_slot == NoSlot) throw EDatabaseError(u"数据集“%1”没有正在追加的行"_s.arg(m_dataSet->objectName()));
    // Given up before posting, so neither the next BeginRow nor the destructor can free a slot
    // that now belongs to a posted row.
    const uint32_t slot = std::exchange(m_slot, NoSlot);
    // Top level: group 0; at the end of the natural order, as Append then Post puts it.
    m_store->postInsert(slot, 0, NoRec);
    return {slot};
}
