/*
 * Condenses the loaded attendance days into one row per shop and employee. SetDmWorkStatistic
 * stores the module and starts the build; InnerBuildResult then walks the days, finds or appends
 * the employee's row and lets a table keyed by the day's state decide which columns grow. The
 * declared columns, the names in that table and the literals in the loop must agree, because
 * fields are looked up by name at run time.
 */
#include "shop/attendance/FrameWorkStatisticSum.h"

#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "shop/attendance/DmWorkStatistic.h"
#include "toolkit/FrameFastFilter.h"

#include <QHash>

using namespace Qt::StringLiterals;

TFrameWorkStatisticSum::TFrameWorkStatisticSum(QWidget* Owner)
    : TFrameReportPage(Owner, {.Key = u"考勤报表汇总"_s,
                               .ModuleName = u"考勤报表"_s,
                               .GroupFields = u"NodeName"_s,
                               .SortFields = u"NodeName,EmployeeName"_s,
                               .Commands = rcExport,
                               // Every user opens and exports the report.
                               .ExportAsksRight = false}) {
    DeclareResult({{u"NodeName", u"门店", ftWideString, 60},
                   {u"EmployeeName", u"员工", ftWideString, 30},
                   {u"ArriveLate", u"迟到", ftInteger},
                   {u"LeaveEarly", u"早退", ftInteger},
                   {u"Absent", u"旷工", ftInteger},
                   {u"BusinessTrip", u"出差", ftInteger},
                   {u"Personal", u"事假", ftInteger},
                   {u"Sick", u"病假", ftInteger},
                   {u"Holiday", u"休假", ftInteger},
                   {u"Normal", u"出勤", ftInteger},
                   {u"SumOffDutyBefore", u"累计早退(分钟)", ftInteger},
                   {u"SumOnDutyAfter", u"累计迟到(分钟)", ftInteger}},
                  {});
}

void TFrameWorkStatisticSum::SetDmWorkStatistic(TDmWorkStatistic* Module) {
    // Build depends on this member through InnerBuildResult, so it is assigned first.
    m_dmWorkStatistic = Module;
    Build(Module);
    FastFilter()->SetDefaultContent(QString());
}

// Adds up day by day. For one employee with 迟到 (12 minutes late), 迟到早退 (5 late, 8 early) and 出勤,
// the row ends with ArriveLate 2, LeaveEarly 1, Normal 1, SumOnDutyAfter 17 and SumOffDutyBefore
// 8.
void TFrameWorkStatisticSum::InnerBuildResult() {
    RestartResult();
    TClientDataSet days;
    days.CloneCursor(m_dmWorkStatistic->CdsWorkStatistic(), true);
    TField* node = days.FieldByName(u"NodeName"_s);
    TField* employee = days.FieldByName(u"EmployeeName"_s);
    TField* state = days.FieldByName(u"State"_s);
    TField* after = days.FieldByName(u"OnDutyAfter"_s);
    TField* before = days.FieldByName(u"OffDutyBefore"_s);
    TClientDataSet* result = CdsResult();
    const TQuietScope quiet(result);
    // FindKey in the loop needs this index, with shop before employee as in the values it is
    // given.
    result->setIndexFieldNames(u"NodeName;EmployeeName"_s);
    // What a day's state adds: the counts it raises, whether its minutes late and early count.
    struct TEffect {
        QStringList Counts;
        bool Late = false, Early = false;
    };
    // 迟到早退 raises two counts for a single day, so the counts of a row can add up to more than its
    // days. Entries without flags leave both false, and their minutes are ignored. A new state
    // needs an entry here to be counted.
    static const QHash<QString, TEffect> effects{
        {u"迟到"_s, {{u"ArriveLate"_s}, true, false}},
        {u"早退"_s, {{u"LeaveEarly"_s}, false, true}},
        {u"迟到早退"_s, {{u"ArriveLate"_s, u"LeaveEarly"_s}, true, true}},
        {u"旷工"_s, {{u"Absent"_s}}},
        {u"出勤"_s, {{u"Normal"_s}}},
        {u"出差"_s, {{u"BusinessTrip"_s}}},
        {u"事假"_s, {{u"Personal"_s}}},
        {u"病假"_s, {{u"Sick"_s}}},
        {u"休假"_s, {{u"Holiday"_s}}}};
    // A freshly appended row holds nulls, which count as 0 here. A column that is never raised
    // stays null and not 0.
    const auto add = [result](const QString& Field, int Value) {
        TField* f = result->FieldByName(Field);
        f->setAsInteger((f->IsNull() ? 0 : f->AsInteger()) + Value);
    };
    for (days.First(); !days.Eof(); days.Next()) {
        if (result->FindKey({node->AsString(), employee->AsString()})) {
            result->Edit();
        } else {
            result->Append();
            result->FieldByName(u"NodeName"_s)->setAsString(node->AsString());
            result->FieldByName(u"EmployeeName"_s)->setAsString(employee->AsString());
        }
        // A state missing from the table adds nothing, yet the row is still posted, so the
        // employee appears even if all his counts are blank.
        if (const auto it = effects.constFind(state->AsString()); it != effects.cend()) {
            for (const QString& count : it->Counts)
                add(count, 1);
            // Minutes count only where the state says so: a day marked 出勤 with 3 minutes in
            // OnDutyAfter adds nothing to the total.
            if (it->Late) add(u"SumOnDutyAfter"_s, after->IsNull() ? 0 : after->AsInteger());
            if (it->Early) add(u"SumOffDutyBefore"_s, before->IsNull() ? 0 : before->AsInteger());
        }
        result->Post();
    }
    result->First();
}
