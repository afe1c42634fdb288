/*
 * Sets up the list of member call-backs, keyed by CommunicationId, on a data module that the page
 * creates as its own child and reloads in Open before binding to it.
 */
#include "erp/masterdata/FrameMemberCommunicationBrowse.h"

#include "erp/masterdata/DmMemberCommunication.h"
#include "erp/masterdata/FormMemberCommunicationEdit.h"

using namespace Qt::StringLiterals;

TFrameMemberCommunicationBrowse::TFrameMemberCommunicationBrowse(QWidget* Owner)
    : TFrameBrowseBase(Owner, {.Caption = u"会员回访"_s,
                               .SourceName = u"DsMemberCommunication"_s,
                               .GroupFields = u"NodeName"_s,
                               .SortFields = u"NodeName Asc"_s,
                               .KeyField = u"CommunicationId"_s}),
      m_dmMemberCommunication(new TDmMemberCommunication(this)) {
    // This page names no import key fields and overrides no import check, so the command has to
    // stay hidden.
    SetCommandVisible(TBrowseCommand::Import, false);
}

void TFrameMemberCommunicationBrowse::Open() {
    m_dmMemberCommunication->Open(QString());
    OpenOn(m_dmMemberCommunication);
}

TFormEditBase* TFrameMemberCommunicationBrowse::CreateEditDialog() {
    return new TFormMemberCommunicationEdit(this);
}
