#pragma once

// The location of one own shop in the retail shop's map "零售门店": longitude and latitude (every
// decimal kept, negative ones too) and the shop's picture, which is required. Opened per shop.

#include "toolkit/DataModule.h"

class TDmO2ONode : public TDataModule {
    Q_OBJECT
public:
    explicit TDmO2ONode(QObject* Owner);

    TClientDataSet* CdsO2ONode() const { return m_cdsO2ONode; }

    // The record of one shop (none when it has no location yet).
    void Open(const QString& NodeId);
    void Reload() override { Open(m_nodeId); }
    void SetO2ONode(bool RestOnFail) { Save(RestOnFail); }

protected:
    void NewRecord() override;
    void Stamp() override;
    void BeforePost() override;
    QString SendDelta(const QVariant& PackedDelta) override;

private:
    TClientDataSet* m_cdsO2ONode;
    QString m_nodeId;
};
