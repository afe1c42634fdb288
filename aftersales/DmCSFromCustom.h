#pragma once

// One after-sales work order's acceptance record (售后工单). The record is the work order: its
// number, given by the server on the first save, keys the repair and pick-up records and the
// lines of the manufacturer's bills. The server alone moves the order's Progress, on approvals;
// the module reloads after each. It also keeps the recently used product triples for the
// acceptance page's combo boxes and prepares the pick-up SMS.

#include "erp/workspace/DmBillModule.h"

#include <QStringList>

using namespace Qt::StringLiterals;

// The after-sales bill types, each also its permission module.
inline const QString CSWorkOrder = u"售后工单"_s;
inline const QString CSToFactoryBill = u"售后返厂单"_s;
inline const QString CSFromFactoryBill = u"售后返回单"_s;
inline const QStringList CSBillType{CSWorkOrder, CSToFactoryBill, CSFromFactoryBill};
// A work order's progress, in the order it is counted.
inline const QStringList CSProgress{u"待检测"_s, u"待维修"_s, u"待返厂"_s,
                                    u"待返回"_s, u"待取机"_s, u"已完成"_s};
// How a work order is handled: in the shop, or by the manufacturer.
inline const QStringList CSProcessMode{u"自修"_s, u"返厂"_s};

class TDmBill;

class TDmCSFromCustom : public TDmBillModule {
    Q_OBJECT
public:
    explicit TDmCSFromCustom(QObject* Owner);

    TClientDataSet* CdsCSFromCustom() const { return CdsHead(); }
    // The recent product type / brand / name rows, indexed on the three.
    TClientDataSet* CdsProduct() const { return m_cdsProduct; }

    void Open(const QString& CSFromCustomBillType, const QString& CSFromCustomSerialNo) {
        TDmBillModule::Open(CSFromCustomBillType, CSFromCustomSerialNo);
    }
    // Saves; the product triple joins the recent products whether or not anything was sent.
    QString SetCSFromCustom(bool RestOnFail);
    void DeleteCSFromCustom() { DeleteBill(); }
    void ApproveCSFromCustom() { Approve(); }
    void UnApproveCSFromCustom() { UnApprove(); }
    void UpdateCSFromCustomNote(const QString& Note) { UpdateNote(Note); }

    // The pick-up notice by SMS; true when it was sent.
    bool SmsNotify();
    // The text of the pick-up notice for the shop's telephone and address.
    QString SmsText(const QString& NodeTel, const QString& NodeAddr) const;

    // The distinct values of the recent products: types; brands of a type; names of a type and
    // brand; sorted, empty values left out.
    QStringList RecentValues(const QString& Field, const QString& ProductType = QString(),
                             const QString& ProductBrand = QString()) const;

protected:
    QVariant FetchBill(const QString& SerialNo) override;
    QString SendDelta(const QVariant& Delta) override;
    void SendApprove(const QString& SerialNo) override;
    void SendUnApprove(const QString& SerialNo) override;
    void SendNote(const QString& SerialNo, const QString& Note) override;
    void NewHead() override;

private:
    void CheckStepsBeforeDelete();

    TClientDataSet* m_cdsProduct;
};
