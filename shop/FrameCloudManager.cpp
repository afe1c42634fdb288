#include "shop/FrameCloudManager.h"

#include "platform/ui/ComponentName.h"

using namespace Qt::StringLiterals;

TFrameCloudManager::TFrameCloudManager(QWidget* Owner) : TFramePlaceholder(Owner, u"大数据"_s) {
    AssignUniqueComponentName(this);
}

void TFrameCloudManager::Open() {
    ++OpenCount;
}
