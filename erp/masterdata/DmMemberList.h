#pragma once

// The rows of the member list page: member overview rows of one query, with a count column of 1
// per member for the statistics. The rows are the server's and read-only here: members are saved
// through TDmMember.

#include "toolkit/DataModule.h"

class TDmMemberList : public TDataModule {
    Q_OBJECT
public:
    explicit TDmMemberList(QObject* Owner);

    TClientDataSet* CdsMemberOverView() const { return m_cdsMemberOverView; }
    void Open(const QString& Filter);
    void Reload() override { Open(m_filter); }

protected:
    void BeforePost() override {}
    QString SendDelta(const QVariant& PackedDelta) override;

private:
    TClientDataSet* m_cdsMemberOverView;
    QString m_filter;
};
