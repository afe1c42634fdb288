#include "crm/form/CrmForms.h"

#include "crm/CrmPages.h"
#include "crm/MessageLinks.h"
#include "crm/form/FormEditData.h"
#include "platform/ui/ModalSeam.h"

void RegisterCrmForms() {
    RegisterCrmPages();
    TMessageLinks::ShowRecord() = [](QWidget* Parent, TDmRecords& Records) {
        TFormEditData dialog(Parent);
        dialog.SetDmRecords(&Records);
        ExecModal(dialog);
    };
}
