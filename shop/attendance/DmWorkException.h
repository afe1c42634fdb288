#pragma once

// "考勤申请单": one attendance request (事假, 病假, 出差, 休假 from a start to an end date), or a list of
// them for the list page. The author writes it for himself in his own shop; only he edits it, and
// only while "未审核"; he or an administrator deletes it while "未审核". Approving records
// "同意" or "不同意" with a note and completes it; un-approving opens it again. The server numbers
// it and re-checks every rule.

#include "toolkit/DataModule.h"

class TDmWorkException : public TDataModule {
    Q_OBJECT
public:
    explicit TDmWorkException(QObject* Owner);
    TClientDataSet* CdsWorkException() const { return m_cdsWorkException; }
    const QString& BillType() const { return m_billType; }
    const QString& SerialNo() const { return m_serialNo; }

    // Loads the request numbered SerialNo (nothing for an empty number).
    void Open(const QString& BillType, const QString& SerialNo);
    // Loads the requests passing a condition over the list's fields (the list page).
    void OpenList(const QString& Filter);
    void Reload() override;
    // Saves and loads the request again under the number the server answered.
    void SetWorkException(bool RestOnFail);
    void ApproveWorkException(const QString& ApproveResult, const QString& ApproveNote);
    void UnApproveWorkException();

protected:
    void CheckRight(const QString& Operation) override;
    void CheckLocked() override;
    void NewRecord() override;
    void BeforePost() override;
    QString SendDelta(const QVariant& PackedDelta) override;
    void Saved(const QString& Result) override;

private:
    QString RequestNodeId() const;

    TClientDataSet* m_cdsWorkException;
    QString m_billType;
    QString m_serialNo;
    QString m_listFilter;
    bool m_isList = false;
};
