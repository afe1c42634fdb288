#pragma once

// What the wholesale and the retail price lists share: one row per product with a quoted price,
// a floor that may not exceed it and a flag whether the product shows in the online shop.
// Opened per use with a filter; a bill opens one for a single product and reads its price.
// Rows imported by code carry only the code: posting fills in the product from the product
// cache.

#include "platform/base/Currency.h"
#include "toolkit/DataModule.h"
#include "toolkit/FieldSpec.h"

class TDmProductPrice : public TDataModule {
    Q_OBJECT
public:
    TClientDataSet* PriceDataSet() const { return MainDataSet(); }

    // The rows passing the filter (a condition over the server's field names); the cursor on the
    // first.
    void Open(const QString& Filter);
    void Reload() override { Open(m_filter); }

    // Opens the module on one product and answers its price; 0 when it has none.
    Currency PriceOf(const QString& ProductId);

protected:
    struct TNames {
        QString ModuleName;    // the permission module
        QString Table;         // qualifies ProductId in the filter of one product
        QString PriceField;    // the quoted price
        QString MinPriceField; // the floor
        QString VisibleField;  // "发布" or "不发布"
        QString MinMessage;    // the floor above the price
    };
    TDmProductPrice(QObject* Owner, TNames Names);
    // The main set: the product's fields, then the module's own (Fields).
    void DeclarePriceDataSet(const QString& Name, std::initializer_list<TFieldSpec> Fields);

    // The service's query and save.
    virtual QVariant Fetch(const QString& Filter) = 0;

    void NewRecord() override;
    void BeforePost() override;

private:
    TNames m_names;
    QString m_filter;
};
