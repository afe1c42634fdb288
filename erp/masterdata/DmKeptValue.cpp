#include "erp/masterdata/DmKeptValue.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/KvoCommon.h"
#include "erp/masterdata/DmProduct.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

void FillProductNames(TDmGlobal& Global, TClientDataSet* DataSet, const QString& ProductId) {
    TDmProduct* products = Global.DmProduct();
    DataSet->FieldByName(u"ProductId"_s)->setAsString(ProductId);
    const std::pair<const char16_t*, QString (TDmProduct::*)(const QString&)> names[] = {
        {u"ProductCode", &TDmProduct::GetProductCode},
        {u"ProductType", &TDmProduct::GetProductType},
        {u"ProductSubType", &TDmProduct::GetProductSubType},
        {u"ProductBrand", &TDmProduct::GetProductBrand},
        {u"ProductUnit", &TDmProduct::GetProductUnit},
        {u"ShopProductName", &TDmProduct::GetShopProductName},
    };
    for (const auto& [field, get] : names)
        if (TField* f = DataSet->FindField(QString::fromUtf16(field)))
            f->setAsString((products->*get)(ProductId));
}

// ------------------------------------------------------------------------------- the base

TDmKeptValue::TDmKeptValue(QObject* Owner, TKeptValueSpec Spec)
    : TDataModule(Owner), m_kept(std::move(Spec)) {}

void TDmKeptValue::DeclareKept(const QString& Name, std::initializer_list<TFieldSpec> Fields) {
    TClientDataSet* cds = DeclareDataSet(this, Name, Fields);
    SetMainDataSet(cds, {.ModuleName = m_kept.ModuleName});
}

void TDmKeptValue::Open(const QString& Filter) {
    m_filter = Filter;
    LoadMainPacket(Fetch(Filter));
    MainDataSet()->First();
}

void TDmKeptValue::OpenKey(const QString& Id) {
    Open(FilterEquals(m_kept.Table + u'.' + m_kept.KeyField, Id));
}

void TDmKeptValue::NewRecord() {
    TDataModule::NewRecord();
    MainDataSet()->FieldByName(m_kept.ValueField)->setValue(m_kept.Default);
}

void TDmKeptValue::BeforePost() {
    NormalizeRow();
    // An imported row names its product or customer only by code or name: the names the
    // required checks read come with the key (a sheet need not carry every one of them), unless
    // the list checks the row as the sheet gave it first.
    const bool unresolved = MainDataSet()->FieldByName(m_kept.KeyField)->AsString().isEmpty();
    if (unresolved && !m_kept.CheckBeforeResolve) ResolveKey();
    CheckRequired();
    CheckCode();
    CheckRanges();
    if (unresolved && m_kept.CheckBeforeResolve) ResolveKey();
    TField* value = MainDataSet()->FieldByName(m_kept.ValueField);
    // A list without a refusal of zero keeps 0 as a value (an amount per unit of 0 is a plan too).
    if (!m_kept.PositiveMessage.isEmpty() && value->AsFloat() <= 0) {
        MainDataSet()->FocusControl(value);
        throw EKvoError(m_kept.PositiveMessage);
    }
}
