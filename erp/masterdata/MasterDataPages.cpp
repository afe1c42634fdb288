#include "erp/masterdata/MasterDataPages.h"

#include "erp/masterdata/FrameProductBrowse.h"
#include "toolkit/PageEntries.h"

using namespace Qt::StringLiterals;

void RegisterMasterDataPages() {
    // The ERP home page creates the product page once and asks no right before opening it.
    TPageEntries::Register({.Home = u"进销存"_s,
                            .Group = u"基础资料"_s,
                            .Caption = u"商品"_s,
                            .Order = 10,
                            .Create = CreatePage<TFrameProductBrowse>(),
                            .Open = OpenPage<TFrameProductBrowse>()});
}
