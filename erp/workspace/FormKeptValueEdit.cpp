/*
 * Shared part of the dialogs that edit one value kept for a customer or a product. The module's
 * Kept() description names the key and value fields, so the same code serves both kinds. Opening a
 * key goes through LoadKey, which finds or appends its row and hands the module back for the base
 * dialog to open.
 */
#include "erp/workspace/FormKeptValueEdit.h"

#include "core/DmGlobal.h"
#include "erp/masterdata/DmAddressBook.h"
#include "erp/masterdata/DmKeptValue.h"
#include "erp/masterdata/DmProductValue.h"
#include "platform/data/ClientDataSet.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"

#include <QGridLayout>

using namespace Qt::StringLiterals;

TFormKeptValueEdit::TFormKeptValueEdit(QWidget* Parent, const QString& Caption, const QString& SourceName,
                                       TDmKeptValue* Dm)
    : TFormKeyedEdit(Parent, Caption, SourceName), m_dm(Dm) {
    // The dialog becomes the module's parent, so Qt deletes the module along with it.
    m_dm->setParent(this);
}

void TFormKeptValueEdit::AddKeyNames(QGridLayout* Grid) {
    AddBand(Grid, u" 基本信息"_s);
    const bool partner = m_dm->Kept().KeyField == u"PartnerId";
    const std::pair<const char16_t*, const char16_t*> names[] = {{u"DBEditPartnerName", u"PartnerName"},
                                                                 {u"DBEditProductCode", u"ProductCode"},
                                                                 {u"DBEdit6", u"ShopProductName"}};
    // A customer key uses only entry 0 of the names, a product key entries 1 and 2.
    for (int i = partner ? 0 : 1; i < (partner ? 1 : 3); ++i) {
        auto* e = MakeDB<TDBEdit>(QString::fromUtf16(names[i].first), QString::fromUtf16(names[i].second));
        e->setReadOnly(true);
        // Tab and clicks pass over the names, which are only shown.
        e->setFocusPolicy(Qt::NoFocus);
        AddField(Grid, i == 0 ? u"往来单位"_s : i == 1 ? u"商品编码"_s : u"商品全称"_s, e);
    }
}

void TFormKeptValueEdit::AddValue(QGridLayout* Grid, const QString& Band, const QString& Name,
                                  const QString& Label, const QString& Hint) {
    AddBand(Grid, Band);
    // Remembered for FocusFirst, which does nothing until this has run.
    m_value = MakeDB<TDBEdit>(Name, m_dm->Kept().ValueField);
    AddField(Grid, Label, m_value, Hint, true);
}

void TFormKeptValueEdit::FocusFirst() {
    if (m_value) m_value->setFocus();
}

TDataModule* TFormKeptValueEdit::LoadKey(const QString& Id) {
    m_dm->OpenKey(Id);
    TClientDataSet* cds = m_dm->KeptDataSet();
    if (!cds->IsEmpty()) return m_dm;
    if (m_dm->Kept().KeyField == u"PartnerId") {
        // The name first: an unknown customer appends nothing.
        const QString name = m_dm->Global().DmCustom()->GetAddressBookName(Id);
        cds->Append();
        cds->FieldByName(u"PartnerId"_s)->setAsString(Id);
        cds->FieldByName(u"PartnerName"_s)->setAsString(name);
    } else {
        // The cast is unchecked: a module whose key is not PartnerId must be a TDmProductValue.
        static_cast<TDmProductValue*>(m_dm)->AppendProduct(Id);
    }
    return m_dm;
}
