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
    // An imported row is completed from its code only after the required and range checks, so a
    // new row must carry its required names itself (the commission plan's 商品类别); otherwise it
    // is completed first and a sheet of codes and values is enough.
    bool CheckBeforeResolve = false;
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

// Fills a product row's names from the product cache.
void FillProductNames(TDmGlobal& Global, TClientDataSet* DataSet, const QString& ProductId);
