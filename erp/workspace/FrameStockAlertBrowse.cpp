#include "erp/workspace/FrameStockAlertBrowse.h"

#include "erp/masterdata/DmStockAlert.h"
#include "erp/workspace/FormStockAlertEdit.h"
#include "platform/data/ClientDataSet.h"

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
    m_import->Open(QString());
    return m_import->CdsStockAlert();
}

void TFrameStockAlertBrowse::InnerCheckImportData(TFormImportData* Import) {
    for (const QString& title : {u"商品编码"_s, u"门店"_s, u"仓库"_s, u"警戒线"_s})
        RequireColumns(Import, {title});
}

void TFrameStockAlertBrowse::InnerSaveImportData() {
    m_import->SetStockAlert(true);
}
