#pragma once

// The member settings of the ERP home page's group "会员服务": member classes, the bonus rules
// and the call-backs (RegisterMasterDataPages calls it).

void RegisterMemberSettingsPages();
