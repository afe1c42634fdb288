#pragma once

#include "erp/masterdata/DmKeptValue.h"

// Per wholesale customer: the key is PartnerId, the name PartnerName.
class TDmPartnerValue : public TDmKeptValue {
    Q_OBJECT
protected:
    using TDmKeptValue::TDmKeptValue;
    void ResolveKey() override;
};
