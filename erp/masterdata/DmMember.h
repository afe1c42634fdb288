#pragma once

// The member records of a company, opened per use with a filter text (never cached): the member
// edit dialog opens one member, the list page one member to delete or none to import into, the
// member bills the member of a mobile number. A member is known by his mobile number, which
// cannot change once saved; a shop user edits and deletes only his own shop's members.

#include "toolkit/DataModule.h"

#include <QString>

class TDmMember : public TDataModule {
    Q_OBJECT
public:
    // The id that opens an empty set (a new member is appended into it).
    static const QString ZeroMemberId;

    explicit TDmMember(QObject* Owner);

    TClientDataSet* CdsMember() const { return m_cdsMember; }

    // "(Member.MemberId = '…')", "(1 = 0)", "Member.Mobile = '…'".
    void Open(const QString& Filter);
    void Reload() override { Open(m_filter); }
    // Refuses a changed mobile of a saved member, then saves the change set.
    void SetMember(bool RestOnFail) { Save(RestOnFail); }

    // The filter of one member by id, quoted.
    static QString IdFilter(const QString& MemberId);

protected:
    void CheckRight(const QString& Operation) override;
    void CheckInsertRight() override;
    void NewRecord() override;
    void BeforePost() override;
    QString SendDelta(const QVariant& PackedDelta) override;

private:
    TClientDataSet* m_cdsMember;
    QString m_filter;
};
