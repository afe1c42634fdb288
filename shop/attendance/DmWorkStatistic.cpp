/*
 * Fetches one month of attendance rows from the web service into a single dataset and, unless the
 * user belongs to the root node, narrows them to his own shop on the client. The constructor
 * declares the fields, and Open fills them and remembers the month, which Reload passes back to
 * Open.
 */
#include "shop/attendance/DmWorkStatistic.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

TDmWorkStatistic::TDmWorkStatistic(QObject* Owner) : TDataModule(Owner) {
    setObjectName(u"DmWorkStatistic"_s);
    m_cdsWorkStatistic = DeclareDataSet(this, u"CdsWorkStatistic"_s,
                                        {{u"D", u"日期", ftInteger},
                                         {u"NodeId", u"", ftWideString, 40, fsHidden},
                                         {u"NodeName", u"门店", ftWideString, 60},
                                         {u"EmployeeName", u"员工", ftWideString, 30},
                                         {u"WorkClassId", u"", ftWideString, 40, fsHidden},
                                         {u"WorkClassName", u"班次", ftWideString, 30},
                                         {u"FromTime", u"上班时间", ftDateTime},
                                         {u"ToTime", u"下班时间", ftDateTime},
                                         {u"OnDutyTime", u"签到时间", ftDateTime},
                                         {u"OffDutyTime", u"签退时间", ftDateTime},
                                         {u"OnDutyAfter", u"迟到(分钟)", ftInteger},
                                         {u"OffDutyBefore", u"早退(分钟)", ftInteger},
                                         {u"State", u"状态", ftWideString, 10}});
    SetMainDataSet(m_cdsWorkStatistic, {.ModuleName = u"考勤报表"_s, .Rights = TModuleRights::Anyone});
}

void TDmWorkStatistic::Open(int Y, int M) {
    // The report asks no right: every user reads it, the server answering the shops he may see.
    TDmGlobal& g = Global();
    LoadMainPacket(g.RIOErpWeb()->GetWorkStatistic(g.LoginId(), Y, M));
    // The month is stored after the load, so if the load raises, Reload still asks for the
    // previous one.
    m_y = Y;
    m_m = M;
    TClientDataSet* rows = m_cdsWorkStatistic;
    // With the change log off, the deletions below do not become pending edits of the report.
    rows->setLogChanges(false);
    if (g.NodeId() != RootNodeId) {
        TField* node = rows->FieldByName(u"NodeId"_s);
        // Delete already brings the following row under the cursor, so Next runs just for a kept
        // row. With shops A, B, B, A and own shop A, both B rows go and none is skipped.
        for (rows->First(); !rows->Eof();)
            if (node->AsString() != g.NodeId())
                rows->Delete();
            else
                rows->Next();
    }
    rows->First();
}

// The delta is ignored and nothing is sent.
QString TDmWorkStatistic::SendDelta(const QVariant&) {
    return QString();
}
