#include "erp/workspace/FrameErpManager.h"

#include "platform/ui/ComponentName.h"

using namespace Qt::StringLiterals;

TFrameErpManager::TFrameErpManager(QWidget* Owner) : TFramePlaceholder(Owner, u"进销存"_s) {
    AssignUniqueComponentName(this);
}

void TFrameErpManager::Open() {
    ++OpenCount;
}
