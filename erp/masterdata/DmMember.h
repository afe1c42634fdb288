#pragma once

// The member records of a company, opened per use with a filter text (never cached): the member
// edit dialog opens one member, the list page one member to delete or none to import into, the
// member bills the member of a mobile number. A member is known by his mobile number, which
// cannot change once saved; a shop user edits and deletes only his own shop's members.

#include "toolkit/DataModule.h"

#include <QString>
#include <QStringList>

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

    // Opens the member MemberId and deletes him (saved with RestOnFail); "会员不存在: " + id when
    // he is gone.
    void DeleteMember(const QString& MemberId);

    // The members an import into a list of overview rows (Rows) makes: a new member, posted
    // here under the rules of any new member, for each row the import appended; a row it changed
    // is a member already listed, who is left as he is and named among the skipped mobiles.
    // Opens the set empty and saves all of them at once with RestOnFail; on a failure nothing is
    // saved and the changes of Rows are cancelled too.
    struct TImported {
        int Created = 0;
        QStringList SkippedMobiles;
        // What the import did, in the words shown to the user (the first 20 skipped mobiles).
        QString Notice() const;
    };
    TImported ImportMembers(TClientDataSet* Rows);

protected:
    void CheckRight(const QString& Operation) override;
    void CheckInsertRight() override;
    void NewRecord() override;
    void BeforePost() override;
    QString SendDelta(const QVariant& PackedDelta) override;

private:
    TImported CreateMembers(TClientDataSet* Rows);

    TClientDataSet* m_cdsMember;
    QString m_filter;
};
