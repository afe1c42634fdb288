#include "core/FrameAlertManager.h"

#include "platform/ui/ComponentName.h"

TFrameAlertManager::TFrameAlertManager(QWidget* Owner) : TFramePlaceholder(Owner, QStringLiteral("事件提醒")) {
    AssignUniqueComponentName(this);
}

void TFrameAlertManager::Open() {
    ++OpenCount;
}
