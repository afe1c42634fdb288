#include "erp/masterdata/DmKeptValue.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/KvoCommon.h"
#include "erp/masterdata/DmAddressBook.h"
#include "erp/masterdata/DmProduct.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

namespace {

constexpr const char16_t* MoneyShown = u"###,###,###,##0.00";
constexpr const char16_t* MoneyEdited = u"############0.00";

} // namespace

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
    CheckRequired();
    CheckCode();
    CheckRanges();
    TField* value = MainDataSet()->FieldByName(m_kept.ValueField);
    if (value->AsFloat() <= 0) {
        MainDataSet()->FocusControl(value);
        throw EKvoError(m_kept.PositiveMessage);
    }
    if (MainDataSet()->FieldByName(m_kept.KeyField)->AsString().isEmpty()) ResolveKey();
}

void TDmPartnerValue::ResolveKey() {
    TClientDataSet* cds = MainDataSet();
    if (TField* name = cds->FindField(u"PartnerName"_s))
        cds->FieldByName(u"PartnerId"_s)
            ->setAsString(Global().DmCustom()->GetAddressBookId(name->AsString()));
}

TDmProductValue::TDmProductValue(QObject* Owner, TKeptValueSpec Spec, TFieldSpec Value)
    : TDmKeptValue(Owner, std::move(Spec)) {
    const QString name = u"Cds"_s + Kept().Table;
    DeclareKept(name, {
                          {u"ProductId", u"", ftGuid, 38, fsKey | fsHidden},
                          {u"ProductType", u"商品类别", ftWideString, 30, fsNotSent | fsRequired},
                          {u"ProductBrand", u"商品品牌", ftWideString, 30, fsNotSent | fsRequired},
                          {u"ShopProductName", u"商品全称", ftWideString, 100, fsNotSent},
                          {u"ProductCode", u"商品编码", ftWideString, 30, fsNotSent},
                          {u"ProductUnit", u"商品单位", ftWideString, 10, fsNotSent},
                          {u"ProductSubType", u"商品子类别", ftWideString, 30, fsNotSent},
                          Value,
                          {u"ModifyUser", u"", ftWideString, 30, fsHidden},
                          {u"ModifyTime", u"修改时间", ftDateTime, 0, fsHidden, u"yyyy-mm-dd hh:nn:ss"},
                      });
    SetMainDataSet(
        MainDataSet(),
        {.ModuleName = Kept().ModuleName, .CodeField = u"ProductCode"_s, .CodeLabel = u"商品编码"_s});
}

void TDmProductValue::AppendProduct(const QString& ProductId) {
    TClientDataSet* cds = MainDataSet();
    cds->Append();
    FillProductNames(Global(), cds, ProductId);
}

void TDmProductValue::ResolveKey() {
    TClientDataSet* cds = MainDataSet();
    FillProductNames(Global(), cds,
                     Global().DmProduct()->GetProductId(cds->FieldByName(u"ProductCode"_s)->AsString()));
}

// ------------------------------------------------------------------------------- credit limits

TDmBalanceLimit::TDmBalanceLimit(QObject* Owner)
    : TDmPartnerValue(Owner, {.ModuleName = u"信用额度"_s,
                              .Table = u"BalanceLimit"_s,
                              .KeyField = u"PartnerId"_s,
                              .ValueField = u"MaxBalance"_s,
                              .Default = QVariant::fromValue(0.0),
                              .PositiveMessage = u"信用额度必须大于零"_s}) {
    setObjectName(u"DmBalanceLimit"_s);
    DeclareKept(
        u"CdsBalanceLimit"_s,
        {
            {u"ModifyTime", u"修改时间", ftDateTime, 0, fsRequired | fsHidden, u"yyyy-mm-dd hh:nn:ss"},
            {u"ModifyUser", u"", ftWideString, 30, fsRequired | fsHidden},
            {u"PartnerId", u"", ftGuid, 38, fsKey | fsHidden},
            {u"PartnerName", u"往来单位", ftWideString, 60, fsRequired | fsNotSent},
            {u"MaxBalance", u"信用额度", ftCurrency, 0, 0, MoneyShown, MoneyEdited},
        });
}

QVariant TDmBalanceLimit::Fetch(const QString& Filter) {
    return Global().RIOErpWeb()->GetBalanceLimit(Global().LoginId(), Filter);
}

QString TDmBalanceLimit::SendDelta(const QVariant& PackedDelta) {
    Global().RIOErpWeb()->SetBalanceLimit(Global().LoginId(), PackedDelta);
    return QString();
}

// ------------------------------------------------------------------------------- payment terms

TDmPartnerPayDays::TDmPartnerPayDays(QObject* Owner)
    : TDmPartnerValue(Owner, {.ModuleName = u"账期"_s,
                              .Table = u"PartnerPayDays"_s,
                              .KeyField = u"PartnerId"_s,
                              .ValueField = u"PayDays"_s,
                              .Default = 7,
                              .PositiveMessage = u"账期必须大于零"_s}) {
    setObjectName(u"DmPartnerPayDays"_s);
    DeclareKept(
        u"CdsPartnerPayDays"_s,
        {
            {u"PartnerId", u"", ftGuid, 38, fsKey | fsHidden},
            {u"PartnerName", u"往来单位", ftWideString, 60, fsRequired | fsNotSent},
            {u"PayDays", u"账期", ftInteger, 0, 0, u"#########0 天", u"#########0"},
            {u"ModifyUser", u"", ftWideString, 30, fsRequired | fsHidden},
            {u"ModifyTime", u"修改时间", ftDateTime, 0, fsRequired | fsHidden, u"yyyy-mm-dd hh:nn:ss"},
        });
}

QVariant TDmPartnerPayDays::Fetch(const QString& Filter) {
    return Global().RIOErpWeb()->GetPartnerPayDays(Global().LoginId(), Filter);
}

QString TDmPartnerPayDays::SendDelta(const QVariant& PackedDelta) {
    Global().RIOErpWeb()->SetPartnerPayDays(Global().LoginId(), PackedDelta);
    return QString();
}

// ------------------------------------------------------------------------------- markups

TDmProductInPrice::TDmProductInPrice(QObject* Owner)
    : TDmProductValue(Owner,
                      {.ModuleName = u"考核价"_s,
                       .Table = u"ProductInPrice"_s,
                       .KeyField = u"ProductId"_s,
                       .ValueField = u"DiffPrice"_s,
                       .Default = QVariant::fromValue(0.0),
                       .PositiveMessage = u"加价必须大于零"_s},
                      {u"DiffPrice", u"加价", ftCurrency, 0, 0, MoneyShown, MoneyEdited}) {
    setObjectName(u"DmProductInPrice"_s);
}

QVariant TDmProductInPrice::Fetch(const QString& Filter) {
    const QVariant packet = Global().RIOErpWeb()->GetProductInPrice(Global().LoginId(), Filter);
    // A markup is a figure of the assessment price.
    if (!Global().DmErpPermission()->CheckPermission(u"考核价"_s, u"查看"_s, QString(), false)) {
        TField* f = MainDataSet()->FieldByName(u"DiffPrice"_s);
        f->setDisplayFormat(u"*"_s);
        f->setEditFormat(u"*"_s);
    }
    return packet;
}

QString TDmProductInPrice::SendDelta(const QVariant& PackedDelta) {
    Global().RIOErpWeb()->SetProductInPrice(Global().LoginId(), PackedDelta);
    return QString();
}

// ------------------------------------------------------------------------------- stock-age ceilings

TDmPeriodAlert::TDmPeriodAlert(QObject* Owner)
    : TDmProductValue(Owner,
                      {.ModuleName = u"滞销库龄"_s,
                       .Table = u"PeriodAlert"_s,
                       .KeyField = u"ProductId"_s,
                       .ValueField = u"HighPeriod"_s,
                       .Default = 30,
                       .PositiveMessage = u"库龄上限必须大于零"_s},
                      {u"HighPeriod", u"库龄上限", ftInteger, 0, 0, u"#########0 天", u"#########0"}) {
    setObjectName(u"DmPeriodAlert"_s);
}

QVariant TDmPeriodAlert::Fetch(const QString& Filter) {
    return Global().RIOErpWeb()->GetPeriodAlert(Global().LoginId(), Filter);
}

QString TDmPeriodAlert::SendDelta(const QVariant& PackedDelta) {
    Global().RIOErpWeb()->SetPeriodAlert(Global().LoginId(), PackedDelta);
    return QString();
}
