/*
 * Shows the placeholder page captioned 用户权限 and counts the calls of Open.
 */
#include "core/FrameUserManager.h"

#include "platform/ui/ComponentName.h"

using namespace Qt::StringLiterals;

TFrameUserManager::TFrameUserManager(QWidget* Owner) : TFramePlaceholder(Owner, u"用户权限"_s) {
    AssignUniqueComponentName(this);
}

void TFrameUserManager::Open() {
    ++OpenCount;
}
