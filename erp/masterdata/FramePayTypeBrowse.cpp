/*
 * Sets up the list of pay types, in which PayType serves as key, group, sort and import key at
 * once, on a data module that the page creates as its own child.
 */
#include "erp/masterdata/FramePayTypeBrowse.h"

#include "erp/masterdata/DmPayType.h"
#include "erp/masterdata/FormPayTypeEdit.h"
#include "toolkit/FormImportData.h"

using namespace Qt::StringLiterals;

TFramePayTypeBrowse::TFramePayTypeBrowse(QWidget* Owner)
    : TFrameBrowseBase(Owner, {.Caption = u"支付方式"_s,
                               .SourceName = u"DsPayType"_s,
                               .GroupFields = u"PayType"_s,
                               .FixedGrouping = true,
                               .SortFields = u"PayType Asc"_s,
                               .ImportKeyFields = u"PayType"_s,
                               .KeyField = u"PayType"_s}),
      m_dmPayType(new TDmPayType(this)) {}

void TFramePayTypeBrowse::Open() {
    // Loads before the binding, so that the page starts on the current rows.
    m_dmPayType->Open(QString());
    OpenOn(m_dmPayType);
}

TFormEditBase* TFramePayTypeBrowse::CreateEditDialog() {
    return new TFormPayTypeEdit(this);
}

void TFramePayTypeBrowse::InnerCheckImportData(TFormImportData* Import) {
    // The callback looks up names from the column 支付方式 in this page's own module.
    CheckImportNewNames(Import, u"支付方式"_s,
                        [this](const QString& name) { return m_dmPayType->IsPayTypeExists(name); });
}
