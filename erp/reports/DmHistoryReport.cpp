/*
 * Runs a history query in a fixed order: take the dates out of the filter, store them, then load
 * the openings and the movements.
 */
#include "erp/reports/DmHistoryReport.h"

#include "core/KvoCommon.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

TDmHistoryReport::TDmHistoryReport(QObject* Owner) : TDmReport(Owner) {}

void TDmHistoryReport::Query(const QString& Filter) {
    // The other conditions keep their values as the user wrote them.
    const TDateRange range = DateRange(Filter, u"BillDate"_s);
    // Both dates must be set before OpenPrior and OpenDetail, which build their conditions from
    // them.
    m_fromDate = range.From;
    m_toDate = range.To;
    const QString& rest = range.Rest;
    OpenPrior(rest);
    OpenDetail(rest);
    CdsDetail()->First();
}

QString TDmHistoryReport::AndRest(const QString& Rest) {
    // The brackets keep an Or inside Rest from loosening the date condition.
    return Rest.trimmed().isEmpty() ? QString() : u" And ("_s + Rest + u')';
}

QString TDmHistoryReport::Day(const QDate& Date) {
    return Date.toString(u"yyyy-MM-dd"_s);
}
