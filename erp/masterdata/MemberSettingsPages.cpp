#include "erp/masterdata/MemberSettingsPages.h"

#include "core/DmGlobal.h"
#include "erp/masterdata/FormBonuseRule.h"
#include "erp/masterdata/FrameMemberClassBrowse.h"
#include "erp/masterdata/FrameMemberCommunicationBrowse.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/PageEntries.h"

using namespace Qt::StringLiterals;

void RegisterMemberSettingsPages() {
    // Created once and opened (reloaded) on every choice, without a question; every change asks
    // its right.
    TPageEntries::Register({.Home = u"进销存"_s,
                            .Group = u"会员服务"_s,
                            .Caption = u"会员级别"_s,
                            .Order = 20,
                            .Create = CreatePage<TFrameMemberClassBrowse>(),
                            .Open = OpenPage<TFrameMemberClassBrowse>()});
    // A dialog without a question before it: it disables its boxes for users without "编辑".
    TPageEntries::Register({.Home = u"进销存"_s,
                            .Group = u"会员服务"_s,
                            .Caption = u"奖励金规则"_s,
                            .Order = 30,
                            .RunModal = [](QWidget* Owner) {
                                TFormBonuseRule form(Owner, *::DmGlobal);
                                ExecModal(form);
                            }});
    // Made anew on every choice, after the right to see it.
    TPageEntries::Register({.Home = u"进销存"_s,
                            .Group = u"会员服务"_s,
                            .Caption = u"会员回访"_s,
                            .Order = 90,
                            .Create = CreatePage<TFrameMemberCommunicationBrowse>(),
                            .Open = OpenPage<TFrameMemberCommunicationBrowse>(),
                            .AskBrowseRight = true,
                            .Recreate = true});
}
