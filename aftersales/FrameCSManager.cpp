#include "aftersales/FrameCSManager.h"

#include "platform/ui/ComponentName.h"

TFrameCSManager::TFrameCSManager(QWidget* Owner) : TFramePlaceholder(Owner, QStringLiteral("售后维修")) {
    AssignUniqueComponentName(this);
}
