/*
 * Plugs the after-sales screens into the registries of the shared framework, so that other code
 * reaches them by page name or bill type. The list page is created on demand, the three bill types
 * each get a dialog opener, and the bill centre receives a factory for its after-sales page.
 */
#include "aftersales/AfterSalesPages.h"

#include "aftersales/DmCSFromCustom.h"
#include "aftersales/FormCSEdit.h"
#include "aftersales/FormCSFactoryBillEdit.h"
#include "aftersales/FrameBillCS.h"
#include "aftersales/FrameCSManager.h"
#include "core/PageRegistry.h"
#include "erp/reports/FrameBillCenter.h"
#include "erp/workspace/BillDialogs.h"
#include "erp/workspace/DmBill.h"
#include "platform/ui/ModalSeam.h"

using namespace Qt::StringLiterals;

void RegisterAfterSalesPages() {
    TPageRegistry::Register(u"TFrameCSManager"_s,
                            {[](QWidget* owner) -> QWidget* { return new TFrameCSManager(owner); }, {}});
    // A work order opens on its acceptance; the code to locate has no line to go to there.
    TDmBill::RegisterBillDialog(
        {CSWorkOrder}, [](QObject*, const QString& BillType, const QString& SerialNo, const QString&) {
            // The modal dialog lives on the stack for one call, so DataChanged is read after it
            // closes and before it is destroyed.
            TFormCSEdit dialog;
            dialog.Open(BillType, SerialNo);
            ExecModal(dialog);
            return dialog.DataChanged();
        });
    TDmBill::RegisterBillDialog({CSToFactoryBill}, BillDialogOpener<TFormCSToFactoryEdit>());
    TDmBill::RegisterBillDialog({CSFromFactoryBill}, BillDialogOpener<TFormCSFromFactoryEdit>());
    TFrameBillCenter::SetCSPage([](QWidget* Sheet, TDmBill* DmBill) -> QWidget* {
        auto* page = new TFrameBillCS(Sheet);
        page->SetDMBill(DmBill);
        return page;
    });
}
