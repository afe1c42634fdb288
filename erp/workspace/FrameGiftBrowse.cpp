/*
 * Shows the gifts as a grouped list and edits them through a gift module that the page creates as
 * its own child. Open loads the module before OpenOn attaches the list to it, and new gifts start
 * from the product picker instead of an empty dialog.
 */
#include "erp/workspace/FrameGiftBrowse.h"

#include "erp/masterdata/DmGift.h"
#include "erp/masterdata/FormGiftEdit.h"
#include "erp/workspace/FormSelectProduct.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

TFrameGiftBrowse::TFrameGiftBrowse(QWidget* Owner)
    : TFrameBrowseBase(Owner, {.Caption = u"礼品"_s,
                               .SourceName = u"DsGift"_s,
                               .GroupFields = u"ProductType,ProductBrand"_s,
                               .SortFields = u"ShopProductName Asc"_s,
                               .Columns = {u"ProductType"_s, u"ProductBrand"_s, u"ShopProductName"_s,
                                           u"ProductCode"_s, u"Bonuse"_s, u"ProductSubType"_s},
                               .ImportKeyFields = u"ProductCode"_s,
                               .ReloadAfterImport = true,
                               .KeyField = u"ProductId"_s}),
      m_dmGift(new TDmGift(this)) {}

void TFrameGiftBrowse::Open() {
    m_dmGift->Open(TDmGift::EnabledProducts());
    OpenOn(m_dmGift);
}

TFormEditBase* TFrameGiftBrowse::CreateEditDialog() {
    return new TFormGiftEdit(this);
}

void TFrameGiftBrowse::InnerNewRecord() {
    // The user sets the bonus of each picked product in turn.
    TFormSelectProduct::Choose(this, [this](TClientDataSet* Row) {
        LabelAllDataClick();
        // The product's gift is made current in the module first, because the dialog opened next
        // works on that row; an existing gift is edited, so picking a listed product adds no
        // second one.
        m_dmGift->EditOrAppend(Row->FieldByName(u"ProductId"_s)->AsString());
        ToolButtonOpenClick();
    });
}

void TFrameGiftBrowse::InnerCheckImportData(TFormImportData* Import) {
    RequireColumns(Import, {u"商品编码"_s});
}
