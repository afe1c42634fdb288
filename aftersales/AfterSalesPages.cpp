#include "aftersales/AfterSalesPages.h"

#include "aftersales/FrameCSManager.h"
#include "core/PageRegistry.h"

using namespace Qt::StringLiterals;

void RegisterAfterSalesPages() {
    TPageRegistry::Register(u"TFrameCSManager"_s,
                            {[](QWidget* owner) -> QWidget* { return new TFrameCSManager(owner); }, {}});
}
