#pragma once

#include "toolkit/DataModule.h"

// The page's list CdsResult, rebuilt from the employee cache.
class TDmUserList : public TDataModule {
    Q_OBJECT
public:
    explicit TDmUserList(QObject* Owner);
    TClientDataSet* CdsResult() const { return m_cdsResult; }
    // Rebuilds the rows from the cache (no server call).
    void LoadUsers();
    void Reload() override { LoadUsers(); }
    // The employee fields a row carries.
    static const QStringList& CopiedFields();

protected:
    QString SendDelta(const QVariant&) override { return {}; }

private:
    TClientDataSet* m_cdsResult;
};
