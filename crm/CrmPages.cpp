#include "crm/CrmPages.h"

#include "core/PageRegistry.h"
#include "crm/FrameCrmManager.h"
#include "crm/FrameCrmPermissionCenter.h"

using namespace Qt::StringLiterals;

void RegisterCrmPages() {
    TPageRegistry::Register(u"TFrameCrmManager"_s,
                            {[](QWidget* owner) -> QWidget* { return new TFrameCrmManager(owner); }, {}});
    // The user editor's tab 自定义OA权限 creates the centre by this name and opens it with the user.
    TPageRegistry::Register(u"TFrameCrmPermissionCenter"_s,
                            {[](QWidget* owner) -> QWidget* { return new TFrameCrmPermissionCenter(owner); },
                             [](QWidget* page, const QString& userName) {
                                 static_cast<TFrameCrmPermissionCenter*>(page)->Open(userName);
                             }});
}
