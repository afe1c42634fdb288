#pragma once

// The takings in transit ("在途营业款"): one row per approved daily takings bill and pay type whose
// takings are not yet all booked into a bank, of every shop the server lets the user read. The
// arrival picker and the in-transit page read it.

#include "toolkit/DataModule.h"
#include "toolkit/FieldSpec.h"

#include <vector>

class TDmOnwayIncome : public TDataModule {
    Q_OBJECT
public:
    explicit TDmOnwayIncome(QObject* Owner);

    TClientDataSet* CdsDetail() const { return m_cdsDetail; }

    // The open takings that also satisfy Filter (empty: all of them).
    void Open(const QString& Filter);
    void Reload() override { Open(m_filter); }

    // The fields of an open takings row (the picker's list has the same).
    static std::vector<TFieldSpec> Fields();

protected:
    QString SendDelta(const QVariant& PackedDelta) override;

private:
    TClientDataSet* m_cdsDetail;
    QString m_filter;
};
