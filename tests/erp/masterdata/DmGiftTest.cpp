// Gifts against the stand-in server: a bonus above zero and at most 10,000,000.00, a product
// listed once (picking it again edits its gift), rows made from a product code alone completed
// from the product cache, gifts of disabled products not listed, and the dialog's picture link
// not offered in this version.

#include "MasterDataFixture.h"

#include "erp/masterdata/DmGift.h"
#include "erp/masterdata/DmProduct.h"
#include "erp/masterdata/FormGiftEdit.h"
#include "erp/masterdata/FormSelectCloudProductPic.h"
#include "platform/base/Currency.h"
#include "platform/data/ClientDataSet.h"

#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace kvo::test;

class Gifts : public TMasterDataTest {};

TEST_F(Gifts, TheBonusLiesAboveZeroAndWithinTenMillion) {
    TDmGift m(Global.get());
    m.Open(TDmGift::EnabledProducts());
    TClientDataSet* cds = m.CdsGift();
    ASSERT_EQ(cds->RecordCount(), 0);
    m.EditOrAppend(dp::KnownPhoneId);
    EXPECT_EQ(cds->FieldByName(u"ShopProductName"_s)->AsString(), dp::KnownPhoneName);
    struct Case {
        QString bonuse;
        QString error;
    };
    for (const Case& c :
         {Case{u"0"_s, u"兑换奖励金必须大于零"_s}, Case{u"-3"_s, u"兑换奖励金必须大于零"_s},
          Case{u"10000000.01"_s, u"兑换奖励金 数值太大"_s}, Case{u"10000000"_s, u"<no error>"_s}}) {
        SCOPED_TRACE(c.bonuse.toStdString());
        if (cds->State() == dsBrowse) cds->Edit();
        cds->FieldByName(u"Bonuse"_s)->setAsString(c.bonuse);
        EXPECT_EQ(ErrorOf([&] { cds->Post(); }), c.error);
    }
    m.SetGift(false);
    // Picking the product again edits its gift.
    m.EditOrAppend(dp::KnownPhoneId);
    EXPECT_EQ(cds->State(), dsEdit);
    EXPECT_EQ(cds->RecordCount(), 1);
    cds->Cancel();

    // A row the import made from a code alone gets its product from the cache.
    const QString code = Global->DmProduct()->GetProductCode(dp::KnownPhoneId);
    (*Server)->db().exec(u"DELETE FROM Gift"_s);
    m.Open(TDmGift::EnabledProducts());
    cds->Append();
    cds->FieldByName(u"ProductCode"_s)->setAsString(code);
    cds->FieldByName(u"Bonuse"_s)->setAsString(u"88"_s);
    cds->Post();
    EXPECT_EQ(cds->FieldByName(u"ProductId"_s)->AsString(), dp::KnownPhoneId);
    EXPECT_EQ(cds->FieldByName(u"ShopProductName"_s)->AsString(), dp::KnownPhoneName);
    m.SetGift(true);
    // A disabled product's gift is not listed at the next load.
    (*Server)->db().exec(u"UPDATE Product SET State = '禁用' WHERE ProductId = ?"_s, {dp::KnownPhoneId});
    m.Reload();
    EXPECT_EQ(cds->RecordCount(), 0);
}

TEST_F(Gifts, AnUnknownCodeStopsTheImportedRows) {
    TDmGift m(Global.get());
    m.Open(TDmGift::EnabledProducts());
    TClientDataSet* cds = m.CdsGift();
    cds->Append();
    cds->FieldByName(u"ProductCode"_s)->setAsString(u"NO-SUCH-CODE"_s);
    cds->FieldByName(u"Bonuse"_s)->setAsString(u"5"_s);
    EXPECT_EQ(ErrorOf([&] { cds->Post(); }), u"没有找到商品，错误的商品编码：NO-SUCH-CODE"_s);
}

TEST_F(Gifts, TheDialogOffersNoNewGiftAndPicksAPictureForTheGiftsProduct) {
    TDmGift m(Global.get());
    m.Open(TDmGift::EnabledProducts());
    m.EditOrAppend(dp::KnownPhoneId);
    TFormGiftEdit form(nullptr);
    form.Open(&m);
    EXPECT_TRUE(form.findChild<QToolButton*>(u"ToolButtonAppend"_s)->isHidden());
    QString source;
    Dialogs = [&](QDialog& d) {
        auto& picker = dynamic_cast<TFormSelectCloudProductPic&>(d);
        source = picker.SourceProductId + u' ' + picker.SourceShopProductName;
        return 0;
    };
    form.ButtonProductPicClick();
    EXPECT_EQ(source, dp::KnownPhoneId + u' ' + dp::KnownPhoneName);
}
