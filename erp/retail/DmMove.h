#pragma once

// One shop transfer bill (外部调拨单) on the bill data-module base: stock leaves a depot of the
// sending shop (FromNodeId) for another shop of the company (ToNodeId). Two shops approve it in
// turn: the sending shop's approval puts the goods on their way (未确认), the receiving shop's
// confirmation names its depot and the day they arrived (已完成). Each right is asked on the shop
// that takes the step: the sending shop edits, approves and withdraws its approval, the receiving
// shop confirms and withdraws its confirmation, a note is the annotating user's side's.

#include "erp/workspace/DmBillModule.h"

#include <QDateTime>

class TDmMove : public TDmBillModule {
    Q_OBJECT
public:
    explicit TDmMove(QObject* Owner);

    TClientDataSet* CdsMove() const { return CdsHead(); }
    TClientDataSet* CdsMoveDtl() const { return CdsLines(); }

    void Open(const QString& MoveBillType, const QString& MoveSerialNo) {
        TDmBillModule::Open(MoveBillType, MoveSerialNo);
    }
    QString SetMove(bool RestOnFail) { return SetBill(RestOnFail); }
    void ApproveMoveFrom();
    void ApproveMoveTo(const QString& ToDepotId, const QDate& ConfirmDate);
    void UnApproveMoveFrom();
    void UnApproveMoveTo();
    void UpdateMoveNote(const QString& Note) { UpdateNote(Note); }

    // The user's shop is the sending shop, the receiving shop (ignoring case).
    bool AtSendingShop() const;
    bool AtReceivingShop() const;

protected:
    QVariant FetchBill(const QString& SerialNo) override;
    QString SendDelta(const QVariant& Delta) override;
    void SendApprove(const QString& SerialNo) override;
    void SendUnApprove(const QString& SerialNo) override;
    void SendNote(const QString& SerialNo, const QString& Note) override;
    QString NoteNodeId() const override;
    void ChecksLast(TClientDataSet* DataSet) override;
    void BeforeHeadPost() override;

private:
    QString HeadValue(const QString& Field) const;
};
