#pragma once

// The call-backs to members ("会员回访"): a shop contacted a member on a date and noted what was
// said. Every user sees them all; only the shop that made a call-back changes or deletes it,
// the head office included. Opened per page or per use of the member overview.

#include "toolkit/DataModule.h"

class TDmMemberCommunication : public TDataModule {
    Q_OBJECT
public:
    explicit TDmMemberCommunication(QObject* Owner);

    TClientDataSet* CdsMemberCommunication() const { return m_cdsMemberCommunication; }

    // The page passes an empty filter (all call-backs); the overview those of one member on a day
    // (FilterOfMemberDay).
    void Open(const QString& Filter);
    void Reload() override { Open(m_filter); }
    static QString FilterOfMemberDay(const QString& MemberId, const QDate& Day);

    void SetMemberCommunication(bool RestOnFail) { Save(RestOnFail); }

    // Whether the current call-back is the user's shop's (letter case ignored).
    bool IsOwnShop() const;
    // Takes a chosen member into the current call-back and posts it.
    void TakeMember(const QString& MemberId, const QString& Mobile, const QString& MemberName);

protected:
    QString SendDelta(const QVariant& PackedDelta) override;
    // Another shop's call-back is refused before the right is asked.
    void CheckRight(const QString& Operation) override;
    void CheckInsertRight() override;
    void NewRecord() override;
    void BeforePost() override;

private:
    TClientDataSet* m_cdsMemberCommunication;
    QString m_filter;
};
