#include "core/FrameMessagesManager.h"

#include "platform/ui/ComponentName.h"

using namespace Qt::StringLiterals;

TFrameMessagesManager::TFrameMessagesManager(QWidget* Owner) : TFramePlaceholder(Owner, u"消息"_s) {
    AssignUniqueComponentName(this);
    setMinimumWidth(320);
}

void TFrameMessagesManager::Open() {
    ++OpenCount;
}

void TFrameMessagesManager::OpenUnreadConversations(bool WithO2O) {
    OpenedO2O = WithO2O;
}

bool TFrameMessagesManager::ReceiveNewOAMsg(const QString& SenderName, int Id) {
    if (OpenTalkToName.isEmpty() || OpenTalkToName != SenderName) return false;
    ReceivedIds.append(Id);
    return true;
}

bool TFrameMessagesManager::ReceiveNewO2OMsg(const QString& MemberId, int Id) {
    if (OpenMemberId.isEmpty() || OpenMemberId != MemberId) return false;
    ReceivedIds.append(Id);
    return true;
}
