#pragma once

// The signed-in user's alerts as the alert page lists them: one row per alert with its display
// time ("每周一 09:00"); deleting a row deletes the alert on the server when saved.

#include "toolkit/DataModule.h"

#include <QDateTime>

class TDmAlert : public TDataModule {
    Q_OBJECT
public:
    explicit TDmAlert(QObject* Owner);

    TClientDataSet* CdsAlert() const { return MainDataSet(); }
    void Open();
    void Reload() override { Open(); }

    // The display text of a cycle and time ("2017年05月03日 09:05", "每天 09:05", "每周日 09:05",
    // "每月05日 09:00", "每年05月03日 09:05"); empty for an unknown cycle.
    static QString CycleAndTime(const QString& Cycle, const QDateTime& Time);

protected:
    QString SendDelta(const QVariant& Delta) override;
    void CheckRight(const QString& Operation) override;

private:
    QStringList m_deleted;
};
