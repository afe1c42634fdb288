/*
 * Lists the shop's chats by member and opens the chat of the one chosen. LoadRows asks the CRM
 * service for message counts grouped by member, read state and reply state, and folds the groups
 * into one row per member, keyed by MemberId. CreateView and OpenView supply the chat window for
 * such a key, and ToolButtonNewClick takes a key from the member picker to OpenConversation.
 */
#include "crm/FrameO2OMessages.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCrmWeb.h"
#include "crm/FormViewO2OMessage.h"
#include "erp/masterdata/FormSingleSelectMember.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/SumDBGrid.h"

using namespace Qt::StringLiterals;

TFrameO2OMessages::TFrameO2OMessages(QWidget* Owner)
    : TFrameConversationList(Owner, u"MemberId"_s, u"Mobile"_s) {
    SetDataSet(DeclareDataSet(this, u"CdsResult"_s,
                              {{u"MemberId", u"", ftWideString, 38, fsHidden},
                               {u"Mobile", u"会员手机号", ftWideString, 20},
                               {u"MemberName", u"会员姓名", ftWideString, 30, fsHidden},
                               {u"UnReadCount", u"未读", ftInteger, 0, fsHidden}}));
}

TFormViewO2OMessage* TFrameO2OMessages::FormViewO2OMessage() const {
    // The cast relies on CreateView, which makes this type of view; a second kind of view would
    // break it.
    return static_cast<TFormViewO2OMessage*>(CurrentView());
}

QList<TFrameConversationList::TRow> TFrameO2OMessages::LoadRows() {
    TDmGlobal* g = ::DmGlobal;
    QList<TRow> rows;
    const QVariant data = UnpackVariant(g->RIOCrmWeb()->GetO2OChat(
        g->LoginId(), QString(), u"MemberId,Mobile,MemberName,Readed,IsCSReply,Count(Id)"_s));
    if (data.isNull()) return rows;
    TClientDataSet cds;
    cds.setData(data.toByteArray());
    // The count is reached by position, so Count(Id) must stay last in the field list asked for
    // above.
    TField* count = cds.Fields()->Fields(cds.FieldCount() - 1);
    for (cds.First(); !cds.Eof(); cds.Next()) {
        const QString member = cds.FieldByName(u"MemberId"_s)->AsString();
        auto it = std::find_if(rows.begin(), rows.end(), [&](const TRow& r) {
            return r.Key.compare(member, Qt::CaseInsensitive) == 0;
        });
        if (it == rows.end()) {
            rows.append(
                {member,
                 {cds.FieldByName(u"Mobile"_s)->AsString(), cds.FieldByName(u"MemberName"_s)->AsString()},
                 0});
            it = rows.end() - 1;
        }
        // A member with 5 read messages, 3 unread ones and 2 replies by the shop comes as several
        // groups; the 3 is what his row shows.
        if (!cds.FieldByName(u"IsCSReply"_s)->AsBoolean() && !cds.FieldByName(u"Readed"_s)->AsBoolean())
            it->UnReadCount = count->AsInteger();
    }
    return rows;
}

TFormViewMessageBase* TFrameO2OMessages::CreateView() {
    return new TFormViewO2OMessage(this);
}

void TFrameO2OMessages::OpenView(TFormViewMessageBase* View, const QString& Key) {
    static_cast<TFormViewO2OMessage*>(View)->Open(Key);
}

void TFrameO2OMessages::ToolButtonNewClick() {
    QString picked;
    TFormSingleSelectMember::Choose(
        this, [&](TClientDataSet* Member) { picked = Member->FieldByName(u"MemberId"_s)->AsString(); });
    // Still empty when the picker was closed without a choice.
    if (!picked.isEmpty()) OpenConversation(picked);
}
