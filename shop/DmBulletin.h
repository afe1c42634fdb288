#pragma once

// The bulletins of one of the online shops: dated texts the shop shows its customers, all loaded
// at once. A bulletin is dated by the day it was last written (a new one, or an edit, re-dates
// it; the server dates it by its own day). TDmB2BBulletin and TDmO2OBulletin name the shop.

#include "toolkit/DataModule.h"

class TDmBulletin : public TDataModule {
    Q_OBJECT
public:
    // Caption: the module ("批发公告"); DataSetName: the main set's component name.
    TDmBulletin(QObject* Owner, const QString& Caption, const QString& DataSetName);

    TClientDataSet* CdsBulletin() const { return m_cdsBulletin; }
    void Open();
    void Reload() override { Open(); }

protected:
    virtual QVariant Fetch(const QString& Filter) = 0;
    void NewRecord() override;
    void Stamp() override;

private:
    TClientDataSet* m_cdsBulletin;
};
