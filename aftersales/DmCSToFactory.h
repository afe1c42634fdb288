#pragma once

// One send-to-manufacturer bill (售后返厂单): the factory, the freight company and waybill, and
// the work orders at 待返厂 of the bill's shop going out in the parcel. Approving moves them to
// 待返回 on the server.

#include "aftersales/DmCSFactoryBill.h"

class TDmCSToFactory : public TDmCSFactoryBill {
    Q_OBJECT
public:
    explicit TDmCSToFactory(QObject* Owner);

    TClientDataSet* CdsCSToFactory() const { return CdsHead(); }
    TClientDataSet* CdsCSToFactoryDtl() const { return CdsLines(); }
    QString SetCSToFactory(bool RestOnFail) { return SetBill(RestOnFail); }
    void ApproveCSToFactory() { Approve(); }
    void UnApproveCSToFactory() { UnApprove(); }
    void UpdateCSToFactoryNote(const QString& Note) { UpdateNote(Note); }
    // The freight companies used lately on such bills.
    QStringList GetRecentFreightCompanyName();
    QString OrderFilter() const override;

protected:
    QVariant FetchBill(const QString& SerialNo) override;
    QString SendDelta(const QVariant& Delta) override;
    void SendApprove(const QString& SerialNo) override;
    void SendUnApprove(const QString& SerialNo) override;
    void SendNote(const QString& SerialNo, const QString& Note) override;
};
