#include "aftersales/FrameCSManager.h"

#include "platform/ui/ComponentName.h"

using namespace Qt::StringLiterals;

TFrameCSManager::TFrameCSManager(QWidget* Owner) : TFramePlaceholder(Owner, u"售后维修"_s) {
    AssignUniqueComponentName(this);
}
