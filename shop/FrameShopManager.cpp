#include "shop/FrameShopManager.h"

#include "platform/ui/ComponentName.h"

TFrameShopManager::TFrameShopManager(QWidget* Owner) : TFramePlaceholder(Owner, QStringLiteral("微商城")) {
    AssignUniqueComponentName(this);
}

void TFrameShopManager::Open(const QString& NodeText) {
    ++OpenCount;
    LastOpenArg = NodeText;
}
