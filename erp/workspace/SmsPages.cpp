/*
 * Registers the SMS entries of one group of the ERP home page. Each entry is a description with
 * callbacks: four run a modal dialog, and the last supplies callbacks that create and open a page.
 * The Order values leave gaps of ten, so an entry can be put between two others without
 * renumbering.
 */
#include "erp/workspace/SmsPages.h"

#include "core/DmGlobal.h"
#include "erp/workspace/FormAutoSms.h"
#include "erp/workspace/FormBatchSmsMember.h"
#include "erp/workspace/FormBatchSmsPartner.h"
#include "erp/workspace/FormSmsPreSign.h"
#include "erp/workspace/FrameSmsHistory.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/PageEntries.h"

using namespace Qt::StringLiterals;

namespace {

// Makes a callback for a dialog type that can be built from an owner and *DmGlobal. The dialog is
// a local of the lambda, so each run starts with a new one, destroyed when ExecModal returns.
// DmGlobal is read when the callback runs, not when the page is registered.
template <typename T> std::function<void(QWidget*)> RunDialog() {
    return [](QWidget* Owner) {
        T dialog(Owner, *::DmGlobal);
        ExecModal(dialog);
    };
}

} // namespace

void RegisterSmsPages() {
    const QString home = u"进销存"_s, group = u"短信服务"_s;
    TPageEntries::Register({.Home = home,
                            .Group = group,
                            .Caption = u"零售短信群发"_s,
                            .Order = 10,
                            .AskEditRight = true,
                            .RunModal = RunDialog<TFormBatchSmsMember>()});
    TPageEntries::Register({.Home = home,
                            .Group = group,
                            .Caption = u"批发短信群发"_s,
                            .Order = 20,
                            .AskEditRight = true,
                            .RunModal = RunDialog<TFormBatchSmsPartner>()});
    TPageEntries::Register({.Home = home,
                            .Group = group,
                            .Caption = u"短信签名"_s,
                            .Order = 30,
                            .AskEditRight = true,
                            .RunModal = RunDialog<TFormSmsPreSign>()});
    // Runs through the form's static Execute, so it needs a lambda of its own instead of
    // RunDialog.
    TPageEntries::Register(
        {.Home = home, .Group = group, .Caption = u"自动短信"_s, .Order = 40, .RunModal = [](QWidget* Owner) {
             TFormAutoSms::Execute(Owner, *::DmGlobal);
         }});
    // Made anew on every visit, so its months follow the server's.
    TPageEntries::Register({.Home = home,
                            .Group = group,
                            .Caption = u"短信明细"_s,
                            .Order = 50,
                            .Create = CreatePage<TFrameSmsHistory>(),
                            .Open = OpenPage<TFrameSmsHistory>(),
                            .AskBrowseRight = true,
                            .Recreate = true});
}
