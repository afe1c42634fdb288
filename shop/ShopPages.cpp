/*
 * Enters three home pages in the registry under their class names, each with a function that makes
 * the page and, for two, one that opens it.
 */
#include "shop/ShopPages.h"

#include "core/PageRegistry.h"
#include "shop/FrameCloudManager.h"
#include "shop/FrameShopManager.h"
#include "shop/FrameWorkManager.h"

using namespace Qt::StringLiterals;

void RegisterShopPages() {
    TPageRegistry::Register(u"TFrameWorkManager"_s,
                            {[](QWidget* owner) -> QWidget* { return new TFrameWorkManager(owner); }, {}});
    // The opener's static_cast holds only because the maker beside it returns the same class;
    // change both together.
    TPageRegistry::Register(
        u"TFrameCloudManager"_s,
        {[](QWidget* owner) -> QWidget* { return new TFrameCloudManager(owner); },
         [](QWidget* page, const QString&) { static_cast<TFrameCloudManager*>(page)->Open(); }});
    TPageRegistry::Register(
        u"TFrameShopManager"_s,
        {[](QWidget* owner) -> QWidget* { return new TFrameShopManager(owner); },
         [](QWidget* page, const QString& arg) { static_cast<TFrameShopManager*>(page)->Open(arg); }});
}
