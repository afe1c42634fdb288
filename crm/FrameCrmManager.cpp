/*
 * Sets up a placeholder page captioned "自定义OA" with a unique component name.
 */
#include "crm/FrameCrmManager.h"

#include "platform/ui/ComponentName.h"

using namespace Qt::StringLiterals;

TFrameCrmManager::TFrameCrmManager(QWidget* Owner) : TFramePlaceholder(Owner, u"自定义OA"_s) {
    AssignUniqueComponentName(this);
}
