/*
 * Lists the low-stock limits of enabled products and takes new limits from a spreadsheet. Two data
 * modules keep these jobs apart: m_list feeds the grid, while m_import is opened afresh for an
 * import and saved by itself. The grid therefore learns of imported limits through the reload
 * asked for in the constructor's options. The sample file joins the stock on hand with limits
 * already listed.
 */
#include "erp/workspace/FrameStockAlertBrowse.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "erp/masterdata/DmStockAlert.h"
#include "erp/workspace/FormStockAlertEdit.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/ModalSeam.h"

using namespace Qt::StringLiterals;

TFrameStockAlertBrowse::TFrameStockAlertBrowse(QWidget* Owner)
    : TFrameKeyedBrowse(Owner,
                        {.Caption = u"安全库存"_s,
                         .SourceName = u"DsResult"_s,
                         .GroupFields = u"ProductType,ProductBrand"_s,
                         .SortFields = u"ProductType Asc;ShopProductName Asc;NodeName Asc"_s,
                         .Columns = {u"ProductType"_s, u"ProductBrand"_s, u"ShopProductName"_s, u"NodeName"_s,
                                     u"DepotName"_s, u"LowQuantity"_s, u"ProductCode"_s},
                         .ImportKeyFields = u"ProductCode;NodeName;DepotName"_s,
                         .ReloadAfterImport = true,
                         .KeyField = u"ProductId"_s},
                        TKeyPicker::Product),
      m_list(new TDmStockAlert(this)), m_import(new TDmStockAlert(this)) {
    SetCommandVisible(TBrowseCommand::Delete, false);
}

void TFrameStockAlertBrowse::Open() {
    m_list->Open(u"(Product.State = '启用')"_s);
    OpenOn(m_list);
}

TFormKeyedEdit* TFrameStockAlertBrowse::CreateKeyedDialog() {
    return new TFormStockAlertEdit(this);
}

TClientDataSet* TFrameStockAlertBrowse::InnerImportDataSet() {
    // Opened without the 启用 condition of the page, so an imported row can also match the line of a
    // product the grid leaves out.
    m_import->Open(QString());
    return m_import->CdsStockAlert();
}

void TFrameStockAlertBrowse::InnerCheckImportData(TFormImportData* Import) {
    // One title per call, so the columns are checked in this order and a throw for one ends the
    // check.
    for (const QString& title : {u"商品编码"_s, u"门店"_s, u"仓库"_s, u"警戒线"_s})
        RequireColumns(Import, {title});
}

void TFrameStockAlertBrowse::InnerSaveImportData() {
    m_import->SetStockAlert(true);
}

void TFrameStockAlertBrowse::FillSampleFile(const QString& FileName) {
    ShowMessage(u"如果商品种类比较多，可能会需要一段时间，请耐心等待。"_s);
    TDmGlobal& g = m_list->Global();
    // One row per shop, depot and product that has stock: records sold out are no stock.
    TClientDataSet stock;
    // The condition drops stock records with nothing left before they are summed. The sum itself
    // is not copied below; the sample takes just the five key fields and leaves LowQuantity empty.
    stock.setData(
        UnpackVariant(
            g.RIOErpWeb()->GetInStock(
                g.LoginId(), u"(InRemainQuantity > 0)"_s,
                u"NodeName,DepotName,ProductCode,ProductType,ShopProductName,Sum(InRemainQuantity)"_s))
            .toByteArray());
    const QStringList keys{u"NodeName"_s, u"DepotName"_s, u"ProductCode"_s, u"ProductType"_s,
                           u"ShopProductName"_s};
    const auto sample = NewSample(keys, {u"LowQuantity"_s});
    for (stock.First(); !stock.Eof(); stock.Next()) {
        sample->Append();
        for (const QString& k : keys)
            sample->FieldByName(k)->setAsString(stock.FieldByName(k)->AsString());
        sample->Post();
    }
    // Fills LowQuantity from the listed lines, matching on names, so it has to run after the loop
    // has added the rows and before the file is written.
    CopyListValues(sample.get(), {u"NodeName"_s, u"DepotName"_s, u"ShopProductName"_s}, {u"LowQuantity"_s});
    SaveSample(FileName, sample.get(), u"NodeName;DepotName;ShopProductName"_s);
}
