#pragma once

// The member classes ("会员级别"): bands of cumulative sales, each class from its starting amount
// to 0.01 below the next one's, the last to 99,999,999.00. Opened per page; every save first
// checks that the bands start at 0 and lie at least 100.00 apart and then writes every upper
// bound again.

#include "toolkit/DataModule.h"

class TDmMemberClass : public TDataModule {
    Q_OBJECT
public:
    explicit TDmMemberClass(QObject* Owner);

    TClientDataSet* CdsMemberClass() const { return m_cdsMemberClass; }

    void Open();
    void Reload() override { Open(); }

    bool IsNameExists(const QString& MemberClassName);

    // The band rule, then the save (every save of the module runs the rule: the list's
    // deletion and import too). A refusal of the rule sends nothing and leaves every local
    // change pending, whatever RestOnFail says.
    void SetMemberClass(bool RestOnFail) { Save(RestOnFail); }

protected:
    QString SendDelta(const QVariant& PackedDelta) override;
    // The band rule.
    void BeforeSend() override;

private:
    TClientDataSet* m_cdsMemberClass;
};
