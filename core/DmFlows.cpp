#include "core/DmFlows.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCrmWeb.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

TDmFlows::TDmFlows(QObject* Owner) : QObject(Owner), m_dmGlobal(OwningGlobal(Owner)) {
    setObjectName(u"DmFlows"_s);
    CdsFlows = new TClientDataSet(this);
    CdsFlows->setObjectName(u"CdsFlows"_s);
}

TDmFlows::~TDmFlows() = default;

void TDmFlows::Open() {
    CdsFlows->setData(UnpackVariant(m_dmGlobal->RIOCrmWeb()->GetFlows(m_dmGlobal->LoginId())).toByteArray());
}

void TDmFlows::NewFlow(const QString& FlowName) {
    m_dmGlobal->RIOCrmWeb()->NewFlow(m_dmGlobal->LoginId(), FlowName);
    Open();
}

void TDmFlows::RenameFlow(const QString& OldFlowName, const QString& NewFlowName) {
    m_dmGlobal->RIOCrmWeb()->RenameFlow(m_dmGlobal->LoginId(), OldFlowName, NewFlowName);
    Open();
}

void TDmFlows::DeleteFlow(const QString& FlowName) {
    m_dmGlobal->RIOCrmWeb()->DeleteFlow(m_dmGlobal->LoginId(), FlowName);
    Open();
}

void TDmFlows::SetFlow(const QString& FlowName) {
    CdsFlows->CheckBrowseMode();
    if (CdsFlows->ChangeCount() == 0) return;
    try {
        m_dmGlobal->RIOCrmWeb()->SetFlows(m_dmGlobal->LoginId(), FlowName, PackVariant(CdsFlows->Delta()));
    } catch (const EKvoError& e) {
        throw EKvoError(u"无法保存数据，错误："_s + e.message());
    }
    CdsFlows->MergeChangeLog();
}

QString TDmFlows::GetLevelDefine(const QString& FlowName) {
    if (!CdsFlows->Active()) return QString();
    TClientDataSet cursor;
    cursor.CloneCursor(CdsFlows, true);
    if (!cursor.Locate(u"FlowName"_s, FlowName)) return QString();
    QStringList levels;
    const int n = cursor.FieldByName(u"LevelCount"_s)->AsInteger();
    for (int i = 1; i <= n && i <= 8; ++i)
        levels << cursor.FieldByName(u"L%1"_s.arg(i))->AsString();
    return levels.join(u'|');
}

bool TDmFlows::HasFlow(const QString& ModuleName) {
    if (!CdsFlows->Active() || ModuleName.isEmpty()) return false;
    TClientDataSet cursor;
    cursor.CloneCursor(CdsFlows, true);
    return cursor.Locate(u"ModuleName"_s, ModuleName);
}
