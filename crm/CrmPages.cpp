/*
 * Hooks the CRM screens into code that does not name their classes: pages go into the page
 * registry by class name, and the bill dialogs and the user editor receive callbacks. Nothing is
 * created here; the lambdas build a page, dialog or right centre when they are called. A repeated
 * call stores the same entries again.
 */
#include "crm/CrmPages.h"

#include "core/PageRegistry.h"
#include "crm/FormSetAlert.h"
#include "crm/FrameAlertManager.h"
#include "crm/FrameCrmPermissionCenter.h"
#include "crm/FrameO2OMessages.h"
#include "crm/FrameOAMessages.h"
#include "crm/FrameSetCrmPermission.h"
#include "erp/workspace/FormBillEditBase.h"
#include "erp/workspace/FormUserEdit.h"
#include "platform/ui/ModalSeam.h"

#include <QPointer>

using namespace Qt::StringLiterals;

void RegisterCrmPages() {
    TPageRegistry::Register(
        u"TFrameAlertManager"_s,
        {[](QWidget* owner) -> QWidget* { return new TFrameAlertManager(owner); },
         [](QWidget* page, const QString&) { static_cast<TFrameAlertManager*>(page)->Open(); }});
    // The two lists of the messages panel.
    TPageRegistry::Register(u"TFrameOAMessages"_s,
                            {[](QWidget* owner) -> QWidget* { return new TFrameOAMessages(owner); }, {}});
    // The empty second member means TPageRegistry::Open returns false for this list; it is opened
    // through its own Open method instead.
    TPageRegistry::Register(u"TFrameO2OMessages"_s,
                            {[](QWidget* owner) -> QWidget* { return new TFrameO2OMessages(owner); }, {}});
    // The bill dialogs' 提醒: an alert linked to the bill.
    TFormBillEditBase::SetAlertEditor(
        [](QWidget* Parent, const QString& AppName, const QString& ModuleName, const QString& PositionId) {
            // Lives on the stack for one modal run; New has to receive the link to the bill before
            // ExecModal shows the dialog.
            TFormSetAlert alert(Parent);
            alert.New(AppName, ModuleName, PositionId);
            ExecModal(alert);
        });
    // The user editor's tab 自定义OA权限.
    TFormUserEdit::CrmRightCentre() = [](QWidget* Parent, TDmGlobal& Global, const QString& UserName) {
        auto* centre = new TFrameCrmPermissionCenter(Parent, &Global);
        centre->Open(UserName);
        // The editor may ask whether editing is going on after the centre was destroyed with its
        // parent. The guarded pointer is null by then and the answer is false.
        QPointer<TFrameCrmPermissionCenter> shown(centre);
        return TCrmRightCentre{centre, [shown] {
                                   return shown && shown->FrameSetCrmPermission() &&
                                          shown->FrameSetCrmPermission()->Editing();
                               }};
    };
}
