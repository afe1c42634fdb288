#include "core/FrameUserManager.h"

#include "platform/ui/ComponentName.h"

TFrameUserManager::TFrameUserManager(QWidget* Owner) : TFramePlaceholder(Owner, QStringLiteral("用户权限")) {
    AssignUniqueComponentName(this);
}

void TFrameUserManager::Open() {
    ++OpenCount;
}
