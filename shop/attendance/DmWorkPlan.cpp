/*
 * Loads one month of the shift plan for reading and saves a shop's month by a separate call. Open
 * fills the dataset, while SetWorkPlan sends the data its caller supplies and leaves the dataset
 * as it was, so a caller who wants to see the saved plan must call Open again.
 */
#include "shop/attendance/DmWorkPlan.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

TDmWorkPlan::TDmWorkPlan(QObject* Owner) : TDataModule(Owner) {
    setObjectName(u"DmWorkPlan"_s);
    m_cdsWorkPlan = DeclareDataSet(this, u"CdsWorkPlan"_s,
                                   {{u"NodeId", u"", ftGuid, 38, fsHidden},
                                    {u"NodeName", u"门店", ftWideString, 60},
                                    {u"EmployeeName", u"员工", ftWideString, 30},
                                    {u"WorkDate", u"日期", ftDateTime},
                                    {u"WorkClassName", u"班次", ftWideString, 30}});
    SetMainDataSet(m_cdsWorkPlan, {.ModuleName = u"排班计划"_s, .Rights = TModuleRights::Anyone});
}

void TDmWorkPlan::Open(int Y, int M) {
    m_y = Y;
    m_m = M;
    LoadMainPacket(Global().RIOErpWeb()->GetWorkPlan(Global().LoginId(), Y, M));
}

// Null Data is sent as a null variant instead of being packed. Any standard exception, including
// one from packing, leaves as an EKvoError with the same prefix.
void TDmWorkPlan::SetWorkPlan(const QString& NodeId, int Y, int M, const QVariant& Data) {
    try {
        Global().RIOErpWeb()->SetWorkPlan(Global().LoginId(), NodeId, Y, M, Global().EmployeeName(),
                                          Data.isNull() ? QVariant() : PackVariant(Data));
    } catch (const std::exception& e) {
        // An EKvoError carries its text as a QString; for other exceptions what() is read as
        // UTF-8.
        const auto* k = dynamic_cast<const EKvoError*>(&e);
        throw EKvoError(u"无法保存数据，错误："_s + (k ? k->message() : QString::fromUtf8(e.what())));
    }
}

QString TDmWorkPlan::SendDelta(const QVariant&) {
    // The rows are read only; a shop's month is saved whole by SetWorkPlan.
    return QString();
}
