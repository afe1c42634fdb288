/*
 * Gives the lists of one kept value per customer or product their shared behaviour: opening, the
 * import check and the sample sheet. A derived page passes its list declaration, module, open
 * filter and required sheet titles to the constructor, and the methods here work from those.
 */
#include "erp/workspace/FrameKeptValueBrowse.h"

#include "core/DmGlobal.h"
#include "erp/masterdata/DmKeptValue.h"
#include "erp/workspace/FormKeptValueEdit.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FormImportData.h"

using namespace Qt::StringLiterals;

TFrameKeptValueBrowse::TFrameKeptValueBrowse(QWidget* Owner, TBrowseSpec Spec, TKeyPicker Picker,
                                             TDmKeptValue* Dm, QString OpenFilter, QStringList ImportColumns)
    : TFrameKeyedBrowse(Owner, std::move(Spec), Picker), m_dm(Dm), m_openFilter(std::move(OpenFilter)),
      m_importColumns(std::move(ImportColumns)) {
    // The module is handed over without a parent, since the page does not exist yet when its
    // constructor arguments are built; from here on the page owns it.
    m_dm->setParent(this);
}

void TFrameKeptValueBrowse::Open() {
    m_dm->Open(m_openFilter);
    OpenOn(m_dm);
}

void TFrameKeptValueBrowse::InnerCheckImportData(TFormImportData* Import) {
    for (const QString& title : m_importColumns)
        RequireColumns(Import, {title});
}

void TFrameKeptValueBrowse::FillSampleFile(const QString& FileName) {
    // The module's key field decides the kind of sample: PartnerId gives a row per customer, any
    // other key a row per product.
    if (m_dm->Kept().KeyField == u"PartnerId")
        FillCustomerSample(FileName, m_dm->Kept().ValueField);
    else
        FillProductSample(FileName, {m_dm->Kept().ValueField});
}

TBrowseSpec TFrameKeptValueBrowse::ProductSpec(const QString& Caption, const QString& Source,
                                               const QString& Value) {
    return {.Caption = Caption,
            .SourceName = Source,
            .GroupFields = u"ProductType,ProductBrand"_s,
            .SortFields = u"ShopProductName Asc"_s,
            .Columns = {u"ProductType"_s, u"ProductBrand"_s, u"ShopProductName"_s, u"ProductCode"_s, Value,
                        u"ProductSubType"_s},
            .ImportKeyFields = u"ProductCode"_s,
            .ReloadAfterImport = true,
            .KeyField = u"ProductId"_s};
}
