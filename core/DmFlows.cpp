/*
 * Holds the approval flows in a client dataset and keeps it in step with the CRM service.
 * Creating, renaming and deleting go to the server at once and are followed by a full reload,
 * while edits within a flow gather in the change log until SetFlow sends them. The reading methods
 * work on cloned cursors of their own, so the row a window shows stays where it is.
 */
#include "core/DmFlows.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCrmWeb.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

// Owner need not be the login object itself: OwningGlobal searches its chain of parents, then
// falls back to the global one, and raises when there is neither.
TDmFlows::TDmFlows(QObject* Owner) : QObject(Owner), m_dmGlobal(OwningGlobal(Owner)) {
    setObjectName(u"DmFlows"_s);
    m_cdsFlows = new TClientDataSet(this);
    m_cdsFlows->setObjectName(u"CdsFlows"_s);
}

TDmFlows::~TDmFlows() = default;

void TDmFlows::Open() {
    m_cdsFlows->setData(
        UnpackVariant(m_dmGlobal->RIOCrmWeb()->GetFlows(m_dmGlobal->LoginId())).toByteArray());
}

void TDmFlows::NewFlow(const QString& FlowName) {
    // If the server refuses, the exception skips Open and the loaded rows stay as they were.
    // RenameFlow and DeleteFlow work in the same order.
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
    // Ends an edit still in progress first, so that its values are included in the change count
    // and in the delta.
    m_cdsFlows->CheckBrowseMode();
    if (m_cdsFlows->ChangeCount() == 0) return;
    try {
        m_dmGlobal->RIOCrmWeb()->SetFlows(m_dmGlobal->LoginId(), FlowName, PackVariant(m_cdsFlows->Delta()));
    } catch (const EKvoError& e) {
        throw EKvoError(u"无法保存数据，错误："_s + e.message());
    }
    m_cdsFlows->MergeChangeLog();
}

QString TDmFlows::GetLevelDefine(const QString& FlowName) {
    if (!m_cdsFlows->Active()) return QString();
    TClientDataSet cursor;
    cursor.CloneCursor(m_cdsFlows, true);
    if (!cursor.Locate(u"FlowName"_s, FlowName)) return QString();
    QStringList levels;
    const int n = cursor.FieldByName(u"LevelCount"_s)->AsInteger();
    // The fields end at L8, so a larger count is cut off there. A LevelCount of 3 with approvers
    // A, B and C gives "A|B|C"; a count of 0 gives an empty text.
    for (int i = 1; i <= n && i <= 8; ++i)
        levels << cursor.FieldByName(u"L%1"_s.arg(i))->AsString();
    return levels.join(u'|');
}

QStringList TDmFlows::FlowNames() const {
    QStringList names;
    if (!m_cdsFlows->Active()) return names;
    TClientDataSet rows;
    rows.CloneCursor(m_cdsFlows, true);
    for (rows.First(); !rows.Eof(); rows.Next())
        names << rows.FieldByName(u"FlowName"_s)->AsString();
    return names;
}

bool TDmFlows::HasFlow(const QString& ModuleName) {
    // An empty name is answered at once, because it could otherwise match a flow whose ModuleName
    // is blank.
    if (!m_cdsFlows->Active() || ModuleName.isEmpty()) return false;
    TClientDataSet cursor;
    cursor.CloneCursor(m_cdsFlows, true);
    return cursor.Locate(u"ModuleName"_s, ModuleName);
}
