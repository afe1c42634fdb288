#pragma once

// The page "会员": members with their class, sales total, bonus and savings. Members are held by
// no cache: the list is one server-filtered query (every quick filter, keyword search and
// condition goes to the server) that opens on the members registered this month. It opens the
// member dialog, deletes members, imports new members from a sheet (members already listed are
// reported and left as they are), exports and counts members in its statistics tab.

#include "toolkit/FrameBrowseBase.h"

class TClientDataSet;
class TDmMemberList;

class TFrameMemberBrowse : public TFrameBrowseBase {
    Q_OBJECT
public:
    explicit TFrameMemberBrowse(QWidget* Owner);

    // This month's registrations, with the layout (grouping, column order, sort, sums).
    void Open();
    TClientDataSet* CdsMemberOverView() const;
    // Blue for enabled members who owe savings, red for disabled ones.
    QColor RowFontColor() const override;

protected:
    TFormEditBase* CreateEditDialog() override { return nullptr; }
    void InnerQuery(const QString& Filter) override;
    std::optional<QString> InnerEdit(const QString& MemberId) override;
    void InnerDelete(const QString& MemberId) override;
    void InnerCheckImportData(TFormImportData* Import) override;
    void InnerSaveImportData() override;

private:
    TDmMemberList* m_dmMemberList;
};
