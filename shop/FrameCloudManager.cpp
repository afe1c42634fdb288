#include "shop/FrameCloudManager.h"

#include "platform/ui/ComponentName.h"

TFrameCloudManager::TFrameCloudManager(QWidget* Owner) : TFramePlaceholder(Owner, QStringLiteral("大数据")) {
    AssignUniqueComponentName(this);
}

void TFrameCloudManager::Open() {
    ++OpenCount;
}
