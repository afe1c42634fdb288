/*
 * Runs the common life of a report: Open remembers the filter and calls Query, which by default
 * fetches a packet, loads it into the rows and moves to the first one. Derived reports replace
 * single steps of that chain, and must call SetRows before the first Open because the default
 * steps use m_rows unchecked. DateRange and CopyRowsInto are helpers for reports that split a
 * period or reshape an answer.
 */
#include "erp/reports/DmReport.h"

#include "core/Global.h"
#include "core/KvoCommon.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"

#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A date of the condition text ("2017-1-1" or "2017-01-01 …"); invalid when unreadable.
QDate ConditionDate(const QString& Text) {
    // The time after the first space is dropped, so "2017-1-1 10:30" gives 2017, 1 and 1. A part
    // that is not a number becomes 0, which QDate treats as invalid.
    const QStringList parts = Text.section(u' ', 0, 0).split(u'-');
    if (parts.size() != 3) return {};
    return QDate(parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
}

} // namespace

TDmReport::TDmReport(QObject* Owner) : TDataModule(Owner) {}

TDmReport::TDateRange TDmReport::DateRange(const QString& Filter, const QString& Field) {
    const QString start = GetFilterValue(Filter, Field, u">="_s);
    if (start.isEmpty()) throw EKvoError(u"查询条件欠缺开始日期"_s);
    const QString end = GetFilterValue(Filter, Field, u"<="_s);
    if (end.isEmpty()) throw EKvoError(u"查询条件欠缺结束日期"_s);
    TDateRange range{ConditionDate(start), ConditionDate(end), {}};
    if (!range.From.isValid() || !range.To.isValid()) throw EKvoError(u"日期格式错误"_s);
    range.Rest = WithoutFilterCondition(Filter, Field).trimmed();
    return range;
}

QString TDmReport::ConditionDay(QDate Date) {
    return Date.toString(u"yyyy-MM-dd"_s);
}

void TDmReport::SetRows(TClientDataSet* Rows) {
    m_rows = Rows;
}

void TDmReport::Open(const QString& Filter) {
    // Stored before the query runs, so Reload after a failed Open repeats the new filter and not
    // the previous one.
    m_filter = Filter;
    Query(Filter);
}

void TDmReport::Query(const QString& Filter) {
    LoadRows(Fetch(Filter));
    m_rows->setLogChanges(false);
    m_rows->First();
}

QVariant TDmReport::Fetch(const QString&) {
    return {};
}

void TDmReport::LoadRows(const QVariant& Packed) {
    LoadPacket(m_rows, Packed);
}

void TDmReport::CopyRows(const QVariant& Packed, const TPerRow& PerRow) {
    CopyRowsInto(m_rows, Packed, PerRow);
}

void TDmReport::CopyRowsInto(TClientDataSet* To, const QVariant& Packed, const TPerRow& PerRow) {
    TClientDataSet* rows = To;
    const QVariant data = UnpackVariant(Packed);
    if (data.isNull()) throw EKvoError(u"服务器没有返回数据"_s);
    TClientDataSet answer;
    answer.setData(data.toByteArray());
    // The answer is checked and opened first, so a null answer throws before the old rows are
    // touched.
    if (rows->Active()) rows->Close();
    rows->CreateDataSet();
    rows->setLogChanges(false);
    // Field pairs are matched once before the loop. A declared field the answer lacks gets no pair
    // and stays null unless PerRow sets it.
    std::vector<std::pair<TField*, const TField*>> copied;
    for (TField* f : *rows->Fields())
        if (const TField* from = answer.FindField(f->FieldName())) copied.emplace_back(f, from);
    TQuietScope quiet(rows);
    for (answer.First(); !answer.Eof(); answer.Next()) {
        rows->Append();
        for (const auto& [to, from] : copied)
            to->setValue(from->Value());
        // Runs between Append and Post, so PerRow can write fields without calling Edit or Post
        // itself.
        if (PerRow) PerRow(rows, &answer);
        rows->Post();
    }
}

QString TDmReport::SendDelta(const QVariant&) {
    throw EKvoError(u"报表数据不能修改"_s);
}
