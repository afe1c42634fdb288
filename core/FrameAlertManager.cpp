/*
 * Builds the alerts page on the shared placeholder and counts how often it is opened.
 */
#include "core/FrameAlertManager.h"

#include "platform/ui/ComponentName.h"

using namespace Qt::StringLiterals;

TFrameAlertManager::TFrameAlertManager(QWidget* Owner) : TFramePlaceholder(Owner, u"事件提醒"_s) {
    AssignUniqueComponentName(this);
}

void TFrameAlertManager::Open() {
    ++OpenCount;
}
