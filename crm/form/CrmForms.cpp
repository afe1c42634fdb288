/*
 * Makes the CRM home page available by its class name and gives message links a handler that opens
 * a record.
 */
#include "crm/form/CrmForms.h"

#include "core/PageRegistry.h"
#include "crm/CrmPages.h"
#include "crm/MessageLinks.h"
#include "crm/form/FormEditData.h"
#include "crm/form/FrameCrmManager.h"
#include "platform/ui/ModalSeam.h"

using namespace Qt::StringLiterals;

void RegisterCrmForms() {
    RegisterCrmPages();
    // The CRM home page, opened by the toolbar's 自定义OA.
    TPageRegistry::Register(u"TFrameCrmManager"_s,
                            {[](QWidget* owner) -> QWidget* { return new TFrameCrmManager(owner); }, {}});
    // The assignment replaces an earlier handler; the dialog borrows Records for the modal call
    // only.
    TMessageLinks::ShowRecord() = [](QWidget* Parent, TDmRecords& Records) {
        TFormEditData dialog(Parent);
        dialog.SetDmRecords(&Records);
        ExecModal(dialog);
    };
}
