/*
 * Builds a year of month-boundary figures from one history query per boundary. Open fixes the
 * server time in m_now, which the snapshot readers need, and walks the completed months; an inner
 * boundary closes one month and opens the next, so n months take n + 1 snapshots. FetchHistory and
 * Sums come from the derived class, and Sums has to select the quantity first and its age sum
 * second, because Snapshot reads them by position.
 */
#include "erp/analyses/DmTrendAge.h"

#include "core/DmGlobal.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/data/QuietScope.h"

#include <cstdlib>

using namespace Qt::StringLiterals;

TDmTrendAge::TDmTrendAge(QObject* Owner, const QString& Name, const QString& StartField,
                         const QString& EndField, bool Amounts)
    : TDmTrend(Owner), m_startField(StartField), m_endField(EndField) {
    const char16_t* quantityFormat = Amounts ? MoneyFormat : nullptr;
    const std::u16string start = StartField.toStdU16String(), end = EndField.toStdU16String();
    SetRows(DeclareTrendRows(Name, {{start.c_str(), u"", ftBCD, 4, 0, quantityFormat, quantityFormat},
                                    {u"StartPeriod", u"", ftBCD, 4},
                                    {end.c_str(), u"", ftBCD, 4, 0, quantityFormat, quantityFormat},
                                    {u"EndPeriod", u"", ftBCD, 4}}));
}

void TDmTrendAge::Open(int Y, const QString& FieldName) {
    m_now = Global().RapidServerTime();
    // Both checks come before RestartRows, so a refused year leaves the rows already loaded in
    // place.
    if (Y > m_now.date().year()) throw EKvoError(u"年份不能超过今年"_s);
    if (Y == m_now.date().year() && m_now.date().month() == 1) throw EKvoError(u"今年还没有数据可以统计"_s);
    RestartRows(Y, FieldName, u"ItemName;M"_s);
    // Only completed months.
    const int count = Y == m_now.date().year() ? m_now.date().month() - 1 : 12;
    {
        const TQuietScope quiet(Rows());
        for (int month = 1; month <= count; ++month)
            OpenMonthStart(Y, month, FieldName);
        // The loop fills month ends up to count - 1, so the last month's end needs a snapshot of
        // its own.
        OpenMonthEnd(Y, count, FieldName);
    }
    Rows()->First();
}

void TDmTrendAge::OpenMonthStart(int Y, int Month, const QString& FieldName) {
    // The start of the last day of the month before: the end of the one and the start of the next.
    Snapshot(QDateTime(QDate(Y, Month, 1).addDays(-1), QTime(0, 0)), FieldName, Month, Month - 1);
}

void TDmTrendAge::OpenMonthEnd(int Y, int Count, const QString& FieldName) {
    // Going one month on and one day back finds the last day for every month length, and for
    // December too.
    const QDate last = QDate(Y, Count, 1).addMonths(1).addDays(-1);
    Snapshot(QDateTime(last, QTime(23, 59, 59, 999)), FieldName, 0, Count);
}

void TDmTrendAge::Snapshot(const QDateTime& C, const QString& FieldName, int StartMonth, int EndMonth) {
    const auto answer =
        Answer(FetchHistory(u"(BillDate <= '"_s + Day(C.date()) + u"')"_s, FieldName + Sums()));
    const TFields* columns = answer->Fields();
    if (columns->Count() < 3) throw EKvoError(u"服务器返回的数据不完整"_s);
    // The ages count to the server's today; at C each unit was as many whole days younger.
    const int64_t days = std::llabs(C.msecsTo(m_now)) / (24LL * 3600 * 1000);
    TClientDataSet* rows = Rows();
    for (answer->First(); !answer->Eof(); answer->Next()) {
        const QString item = columns->Fields(0)->AsString();
        const Currency quantity = columns->Fields(1)->AsCurrency();
        // With the snapshot at 30 April 0:00 and now at 15 June 10:00, days is 46; 10 units whose
        // ages sum to 500 today had 500 - 460 = 40 then.
        const Currency period = columns->Fields(2)->AsCurrency() - quantity * days;
        if (StartMonth > 0) {
            // Open walks the months upwards, so no earlier snapshot has made a row for StartMonth
            // and it can be appended without a search.
            AppendItemMonth(item, StartMonth);
            rows->FieldByName(m_startField)->setAsCurrency(quantity);
            rows->FieldByName(u"StartPeriod"_s)->setAsCurrency(period);
            rows->Post();
        }
        if (EndMonth > 0) {
            // Finds the row made by the month's start snapshot, or appends one for an item that
            // had no figures at that start.
            EditItemMonth(item, EndMonth);
            rows->FieldByName(m_endField)->setAsCurrency(quantity);
            rows->FieldByName(u"EndPeriod"_s)->setAsCurrency(period);
            rows->Post();
        }
    }
}
