#include "erp/reports/DmHistoryReport.h"

#include "core/KvoCommon.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

namespace {

// A date of the condition text ("2017-1-1" or "2017-01-01 …"); invalid when unreadable.
QDate ConditionDate(const QString& Text) {
    const QStringList parts = Text.section(u' ', 0, 0).split(u'-');
    if (parts.size() != 3) return {};
    return QDate(parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
}

} // namespace

TDmHistoryReport::TDmHistoryReport(QObject* Owner) : TDmReport(Owner) {}

void TDmHistoryReport::Query(const QString& Filter) {
    const QString start = GetFilterValue(Filter, u"BillDate"_s, u">="_s);
    if (start.isEmpty()) throw EKvoError(u"查询条件欠缺开始日期"_s);
    const QString end = GetFilterValue(Filter, u"BillDate"_s, u"<="_s);
    if (end.isEmpty()) throw EKvoError(u"查询条件欠缺结束日期"_s);
    const QDate from = ConditionDate(start), to = ConditionDate(end);
    if (!from.isValid() || !to.isValid()) throw EKvoError(u"日期格式错误"_s);
    m_fromDate = from;
    m_toDate = to;
    // The other conditions keep their values as the user wrote them.
    const QString rest = WithoutFilterCondition(Filter, u"BillDate"_s).trimmed();
    OpenPrior(rest);
    OpenDetail(rest);
    CdsDetail()->First();
}

QString TDmHistoryReport::AndRest(const QString& Rest) {
    return Rest.trimmed().isEmpty() ? QString() : u" And ("_s + Rest + u')';
}

QString TDmHistoryReport::Day(const QDate& Date) {
    return Date.toString(u"yyyy-MM-dd"_s);
}
