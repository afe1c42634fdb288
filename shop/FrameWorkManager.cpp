#include "shop/FrameWorkManager.h"

#include "platform/ui/ComponentName.h"

TFrameWorkManager::TFrameWorkManager(QWidget* Owner) : TFramePlaceholder(Owner, QStringLiteral("Wifi 考勤")) {
    AssignUniqueComponentName(this);
}
