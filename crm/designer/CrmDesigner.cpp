/*
 * Makes the two designer pages known to the page registry by class name, each with a function that
 * creates it.
 */
#include "crm/designer/CrmDesigner.h"

#include "core/PageRegistry.h"
#include "crm/designer/FrameDesignCenter.h"
#include "crm/designer/FramePublishCenter.h"

using namespace Qt::StringLiterals;

void RegisterCrmDesigner() {
    TPageRegistry::Register(u"TFrameDesignCenter"_s,
                            {[](QWidget* owner) -> QWidget* { return new TFrameDesignCenter(owner); },
                             [](QWidget* page, const QString& moduleName) {
                                 // The cast relies on the registry passing a page made by the
                                 // function above.
                                 static_cast<TFrameDesignCenter*>(page)->Open(moduleName);
                             }});
    // No open function: this page takes no module name.
    TPageRegistry::Register(u"TFramePublishCenter"_s,
                            {[](QWidget* owner) -> QWidget* { return new TFramePublishCenter(owner); }, {}});
}
