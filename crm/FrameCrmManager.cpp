#include "crm/FrameCrmManager.h"

#include "platform/ui/ComponentName.h"

TFrameCrmManager::TFrameCrmManager(QWidget* Owner) : TFramePlaceholder(Owner, QStringLiteral("自定义OA")) {
    AssignUniqueComponentName(this);
}
