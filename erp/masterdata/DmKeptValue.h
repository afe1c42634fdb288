#pragma once

// The settings lists that keep one value per wholesale customer or per product: credit limits
// (信用额度) and payment terms (账期) of customers, assessment-price markups (考核价) and
// stock-age ceilings (滞销库龄) of products. Opened per use with a filter, or on one key for an
// edit dialog. A row imported by name or code carries no id: posting finds it in the cache
// of customers or products.

#include "toolkit/DataModule.h"
#include "toolkit/FieldSpec.h"

#include <QVariant>

struct TKeptValueSpec {
    QString ModuleName;      // permission module, page caption
    QString Table;           // qualifies the key in the filter of one key
    QString KeyField;        // "PartnerId" or "ProductId"
    QString ValueField;      // the kept value
    QVariant Default;        // of a new row
    QString PositiveMessage; // a value not above zero
};

class TDmKeptValue : public TDataModule {
    Q_OBJECT
public:
    const TKeptValueSpec& Kept() const { return m_kept; }
    TClientDataSet* KeptDataSet() const { return MainDataSet(); }

    void Open(const QString& Filter);
    // The row of one customer or product (none when it has no value yet).
    void OpenKey(const QString& Id);
    void Reload() override { Open(m_filter); }

protected:
    TDmKeptValue(QObject* Owner, TKeptValueSpec Spec);
    // The main set: the key and its names, the value, the stamps.
    void DeclareKept(const QString& Name, std::initializer_list<TFieldSpec> Fields);
    virtual QVariant Fetch(const QString& Filter) = 0;
    // An imported row: its id from the name or code.
    virtual void ResolveKey() = 0;

    void NewRecord() override;
    void BeforePost() override;

private:
    TKeptValueSpec m_kept;
    QString m_filter;
};

// Per wholesale customer: the key is PartnerId, the name PartnerName.
class TDmPartnerValue : public TDmKeptValue {
    Q_OBJECT
protected:
    using TDmKeptValue::TDmKeptValue;
    void ResolveKey() override;
};

// Per product: the key is ProductId with the product's names beside it.
class TDmProductValue : public TDmKeptValue {
    Q_OBJECT
public:
    // A new row for the product, its names from the product cache (asks the 编辑 right).
    void AppendProduct(const QString& ProductId);

protected:
    TDmProductValue(QObject* Owner, TKeptValueSpec Spec, TFieldSpec Value);
    void ResolveKey() override;
};

class TDmBalanceLimit : public TDmPartnerValue {
    Q_OBJECT
public:
    explicit TDmBalanceLimit(QObject* Owner);
    TClientDataSet* CdsBalanceLimit() const { return MainDataSet(); }
    void SetBalanceLimit(bool RestOnFail) { Save(RestOnFail); }

protected:
    QVariant Fetch(const QString& Filter) override;
    QString SendDelta(const QVariant& PackedDelta) override;
};

class TDmPartnerPayDays : public TDmPartnerValue {
    Q_OBJECT
public:
    explicit TDmPartnerPayDays(QObject* Owner);
    TClientDataSet* CdsPartnerPayDays() const { return MainDataSet(); }
    void SetPartnerPayDays(bool RestOnFail) { Save(RestOnFail); }

protected:
    QVariant Fetch(const QString& Filter) override;
    QString SendDelta(const QVariant& PackedDelta) override;
};

// Markups of the assessment price; shown "*" to a user who may not view 考核价.
class TDmProductInPrice : public TDmProductValue {
    Q_OBJECT
public:
    explicit TDmProductInPrice(QObject* Owner);
    TClientDataSet* CdsProductInPrice() const { return MainDataSet(); }
    void SetProductInPrice(bool RestOnFail) { Save(RestOnFail); }

protected:
    QVariant Fetch(const QString& Filter) override;
    QString SendDelta(const QVariant& PackedDelta) override;
};

class TDmPeriodAlert : public TDmProductValue {
    Q_OBJECT
public:
    explicit TDmPeriodAlert(QObject* Owner);
    TClientDataSet* CdsPeriodAlert() const { return MainDataSet(); }
    void SetPeriodAlert(bool RestOnFail) { Save(RestOnFail); }

protected:
    QVariant Fetch(const QString& Filter) override;
    QString SendDelta(const QVariant& PackedDelta) override;
};

// Fills a product row's names from the product cache.
void FillProductNames(TDmGlobal& Global, TClientDataSet* DataSet, const QString& ProductId);
