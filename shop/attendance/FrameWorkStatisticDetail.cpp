/*
 * Shows the loaded attendance days one by one, copying them from the module into the report page's
 * own result set. SetDmWorkStatistic stores the module and starts the build; InnerBuildResult then
 * copies the fields whose names occur on both sides. RowColor later reads the state from the
 * current result row.
 */
#include "shop/attendance/FrameWorkStatisticDetail.h"

#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "shop/attendance/DmWorkStatistic.h"

using namespace Qt::StringLiterals;

TFrameWorkStatisticDetail::TFrameWorkStatisticDetail(QWidget* Owner)
    : TFrameReportPage(Owner, {.Key = u"考勤报表明细"_s,
                               .ModuleName = u"考勤报表"_s,
                               .GroupFields = u"NodeName"_s,
                               .SortFields = u"NodeName;D;WorkClassName;EmployeeName"_s,
                               .SumFields = u"OnDutyAfter;OffDutyBefore"_s,
                               .Commands = rcSort | rcExport,
                               .UserQuery = true,
                               // Every user opens and exports the report.
                               .ExportAsksRight = false}) {
    // The names are more than labels for code: InnerBuildResult finds its source fields by them. A
    // column renamed here alone would stay blank.
    DeclareResult({{u"NodeName", u"门店", ftWideString, 60},
                   {u"D", u"日期", ftInteger},
                   {u"EmployeeName", u"员工", ftWideString, 30},
                   {u"WorkClassName", u"班次", ftWideString, 30},
                   {u"OnDutyTime", u"签到时间", ftDateTime, 0, 0, u"hh:nn"},
                   {u"OffDutyTime", u"签退时间", ftDateTime, 0, 0, u"hh:nn"},
                   {u"OnDutyAfter", u"迟到(分钟)", ftInteger},
                   {u"OffDutyBefore", u"早退(分钟)", ftInteger},
                   {u"State", u"状态", ftWideString, 10}},
                  {});
}

void TFrameWorkStatisticDetail::SetDmWorkStatistic(TDmWorkStatistic* Module) {
    // Must be set before Build, since InnerBuildResult reads the rows through this member.
    m_dmWorkStatistic = Module;
    Build(Module);
}

void TFrameWorkStatisticDetail::InnerBuildResult() {
    RestartResult();
    TClientDataSet days;
    // The clone has its own cursor over the module's rows, so the loop does not move the module's
    // current record.
    days.CloneCursor(m_dmWorkStatistic->CdsWorkStatistic(), true);
    TClientDataSet* result = CdsResult();
    const TQuietScope quiet(result);
    // Field pairs are resolved once, ahead of the loop. A result column the module lacks gets no
    // pair and stays null.
    std::vector<std::pair<TField*, TField*>> copies;
    for (TField* to : *result->Fields())
        if (TField* from = days.FindField(to->FieldName())) copies.emplace_back(from, to);
    for (days.First(); !days.Eof(); days.Next()) {
        result->Append();
        for (auto [from, to] : copies)
            if (!from->IsNull()) to->setValue(from->Value());
        result->Post();
    }
    result->First();
}

QColor TFrameWorkStatisticDetail::RowColor() const {
    const TClientDataSet* ds = CdsResult();
    if (!ds->Active() || ds->IsEmpty()) return {};
    const QString state = ds->FieldByName(u"State"_s)->AsString();
    // The whole state text is compared, so 迟到早退 has to be listed beside its two parts. A state in
    // neither list, such as 出勤, keeps the default colour.
    if (state == u"迟到" || state == u"早退" || state == u"迟到早退" || state == u"旷工") return Qt::red;
    if (state == u"出差" || state == u"事假" || state == u"病假" || state == u"休假")
        return QColor(128, 0, 128);
    return {};
}
