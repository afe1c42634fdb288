/*
 * Asks the CRM service for the approval state and the opinions of one record and turns the three
 * level numbers of the state row into a progress value. Both loading calls check their names first
 * and replace their data set with the unpacked reply. Submit and Approve only send: the data sets
 * keep what they held, so seeing the new state takes another GetApproval or GetOpinion.
 */
#include "crm/data/DmApproval.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCrmWeb.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

namespace {

void requireNames(const QString& moduleName, const QString& recordId) {
    if (moduleName.isEmpty() || recordId.isEmpty()) throw EKvoError(u"模板名和记录Id不能空白"_s);
}

} // namespace

TDmApproval::TDmApproval(QObject* Owner) : QObject(Owner), m_dmGlobal(OwningGlobal(Owner)) {
    setObjectName(u"DmApproval"_s);
    m_cdsApproval = new TClientDataSet(this);
    m_cdsApproval->setObjectName(u"CdsApproval"_s);
    m_cdsOpinion = new TClientDataSet(this);
    m_cdsOpinion->setObjectName(u"CdsOpinion"_s);
}

// The order of the tests counts. With three levels, (3, 3, 3) is finished though it also fits the
// third test, and (3, 0, 1) waits for the first level though it fits that test too. (3, 1, 2)
// waits for a later level, (3, 2, 0) was sent back, and (3, 0, 0) fits none and raises.
TApprovalProgress TDmApproval::ProgressOf(int LevelCount, int LastLevel, int NextLevel) {
    if (LastLevel == LevelCount && LastLevel == NextLevel) return apFinish;
    if (NextLevel == 1 && LastLevel == 0) return apWaitForFirstApprove;
    if (NextLevel > 0 && NextLevel <= LevelCount) return apWaitForOtherApprove;
    if (NextLevel == 0 && LastLevel > 0) return apWaitForReSubmit;
    throw EKvoError(u"未知的审批进度"_s);
}

void TDmApproval::GetApproval(const QString& ModuleName, const QString& RecordId, TApprovalProgress& Progress,
                              QString& NextUser) {
    requireNames(ModuleName, RecordId);
    m_cdsApproval->setData(
        UnpackVariant(m_dmGlobal->RIOCrmWeb()->GetApproval(m_dmGlobal->LoginId(), ModuleName, RecordId))
            .toByteArray());
    m_cdsApproval->First();
    if (m_cdsApproval->IsEmpty()) {
        NextUser.clear();
        Progress = apWaitForSubmit;
        return;
    }
    // Set before ProgressOf, which may raise; Progress then keeps the caller's value.
    NextUser = m_cdsApproval->FieldByName(u"NextUser"_s)->AsString();
    Progress = ProgressOf(m_cdsApproval->FieldByName(u"LevelCount"_s)->AsInteger(),
                          m_cdsApproval->FieldByName(u"LastLevel"_s)->AsInteger(),
                          m_cdsApproval->FieldByName(u"NextLevel"_s)->AsInteger());
}

void TDmApproval::GetOpinion(const QString& ModuleName, const QString& RecordId) {
    requireNames(ModuleName, RecordId);
    m_cdsOpinion->setData(
        UnpackVariant(m_dmGlobal->RIOCrmWeb()->GetOpinion(m_dmGlobal->LoginId(), ModuleName, RecordId))
            .toByteArray());
}

void TDmApproval::Submit(const QString& ModuleName, const QString& RecordId, const QString& Opinion) {
    m_dmGlobal->RIOCrmWeb()->Submit(m_dmGlobal->LoginId(), ModuleName, RecordId, Opinion);
}

void TDmApproval::Approve(const QString& ModuleName, const QString& RecordId, bool Passed,
                          const QString& Opinion) {
    m_dmGlobal->RIOCrmWeb()->Approve(m_dmGlobal->LoginId(), ModuleName, RecordId, Passed, Opinion);
}
