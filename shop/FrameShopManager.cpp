#include "shop/FrameShopManager.h"

#include "platform/ui/ComponentName.h"

using namespace Qt::StringLiterals;

TFrameShopManager::TFrameShopManager(QWidget* Owner) : TFramePlaceholder(Owner, u"微商城"_s) {
    AssignUniqueComponentName(this);
}

void TFrameShopManager::Open(const QString& NodeText) {
    ++OpenCount;
    LastOpenArg = NodeText;
}
