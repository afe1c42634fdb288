#pragma once

#include "erp/masterdata/DmKeptValue.h"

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
