#include "crm/CrmPages.h"

#include "core/PageRegistry.h"
#include "crm/FrameCrmManager.h"

using namespace Qt::StringLiterals;

void RegisterCrmPages() {
    TPageRegistry::Register(u"TFrameCrmManager"_s,
                            {[](QWidget* owner) -> QWidget* { return new TFrameCrmManager(owner); }, {}});
}
