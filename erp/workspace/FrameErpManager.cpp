#include "erp/workspace/FrameErpManager.h"

#include "platform/ui/ComponentName.h"

TFrameErpManager::TFrameErpManager(QWidget* Owner) : TFramePlaceholder(Owner, QStringLiteral("进销存")) {
    AssignUniqueComponentName(this);
}

void TFrameErpManager::Open() {
    ++OpenCount;
}
