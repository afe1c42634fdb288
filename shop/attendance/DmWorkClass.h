#pragma once

// "班次": the company's shifts, loaded whole. A new shift reads 8:30 to 17:30; hours lie within
// 0..23 and minutes within 0..59 (an end before the start is a night shift and passes). Names are
// looked up exactly (the import refuses names already held); the server refuses a second shift of
// one name.

#include "toolkit/DataModule.h"

class TDmWorkClass : public TDataModule {
    Q_OBJECT
public:
    explicit TDmWorkClass(QObject* Owner);
    TClientDataSet* CdsWorkClass() const { return m_cdsWorkClass; }

    void Open();
    void Reload() override { Open(); }
    void SetWorkClass(bool RestOnFail) { Save(RestOnFail); }
    bool IsNameExists(const QString& WorkClassName);
    // The id of the shift named exactly Name; empty when none is.
    QString FindWorkClassId(const QString& Name);

protected:
    void NewRecord() override;
    void BeforePost() override;
    QString SendDelta(const QVariant& PackedDelta) override;

private:
    TClientDataSet* m_cdsWorkClass;
};
