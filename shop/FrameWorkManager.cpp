#include "shop/FrameWorkManager.h"

#include "platform/ui/ComponentName.h"

using namespace Qt::StringLiterals;

TFrameWorkManager::TFrameWorkManager(QWidget* Owner) : TFramePlaceholder(Owner, u"Wifi 考勤"_s) {
    AssignUniqueComponentName(this);
}
