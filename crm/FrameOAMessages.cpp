/*
 * Lists the user's internal conversations by partner and starts new ones. LoadRows turns the
 * service's counts, grouped by partner and read state, into one row per partner, and CreateView
 * and OpenView supply the window for a partner's name. A new message starts from a popup menu: one
 * employee goes straight to OpenConversation, several are gathered into TalkToNames and handed to
 * the broadcast dialog.
 */
#include "crm/FrameOAMessages.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCrmWeb.h"
#include "crm/FormBroadcastMessage.h"
#include "crm/FormViewOAMessage.h"
#include "erp/masterdata/FormSelectEmployee.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/FieldSpec.h"

#include <QMenu>
#include <QToolButton>

using namespace Qt::StringLiterals;

// The partner's name is itself the row's key, so LoadRows leaves the list of further values empty.
TFrameOAMessages::TFrameOAMessages(QWidget* Owner)
    : TFrameConversationList(Owner, u"TalkToName"_s, u"TalkToName"_s) {
    SetDataSet(DeclareDataSet(
        this, u"CdsResult"_s,
        {{u"TalkToName", u"联系人", ftWideString, 30}, {u"UnReadCount", u"未读", ftInteger, 0, fsHidden}}));
    m_popupMenuNew = new QMenu(this);
    m_popupMenuNew->setObjectName(u"PopupMenuNew"_s);
    m_popupMenuNew->addAction(u"单人消息"_s, this, [this] { SingleMessageClick(); })
        ->setObjectName(u"MenuSingle"_s);
    m_popupMenuNew->addAction(u"多人消息"_s, this, [this] { MultiMessageClick(); })
        ->setObjectName(u"MenuMulti"_s);
}

TFormViewOAMessage* TFrameOAMessages::FormViewOAMessage() const {
    return static_cast<TFormViewOAMessage*>(CurrentView());
}

QList<TFrameConversationList::TRow> TFrameOAMessages::LoadRows() {
    TDmGlobal* g = ::DmGlobal;
    TClientDataSet cds;
    const QVariant data =
        UnpackVariant(g->RIOCrmWeb()->GetMessage(g->LoginId(), QString(), u"TalkToName,Readed,Count(Id)"_s));
    QList<TRow> rows;
    if (data.isNull()) return rows;
    cds.setData(data.toByteArray());
    // Taken by position: Count(Id) has to remain the last field requested.
    TField* count = cds.Fields()->Fields(cds.FieldCount() - 1);
    for (cds.First(); !cds.Eof(); cds.Next()) {
        const QString name = cds.FieldByName(u"TalkToName"_s)->AsString();
        // Names that differ in case alone share a row.
        auto it = std::find_if(rows.begin(), rows.end(),
                               [&](const TRow& r) { return r.Key.compare(name, Qt::CaseInsensitive) == 0; });
        if (it == rows.end()) {
            rows.append({name, {}, 0});
            it = rows.end() - 1;
        }
        // A partner with 7 read and 2 unread messages comes as two groups, and the row shows 2.
        // With read messages alone the count stays at the 0 it was appended with, so the partner
        // is still listed.
        if (!cds.FieldByName(u"Readed"_s)->AsBoolean()) it->UnReadCount = count->AsInteger();
    }
    return rows;
}

TFormViewMessageBase* TFrameOAMessages::CreateView() {
    return new TFormViewOAMessage(this);
}

void TFrameOAMessages::OpenView(TFormViewMessageBase* View, const QString& Key) {
    static_cast<TFormViewOAMessage*>(View)->Open(Key);
}

void TFrameOAMessages::ToolButtonNewClick() {
    // Opens the menu at the button's lower left corner. popup returns at once; the menu's actions
    // call the click methods later.
    m_popupMenuNew->popup(ToolButtonNew->mapToGlobal(QPoint(0, ToolButtonNew->height())));
}

void TFrameOAMessages::SingleMessageClick() {
    TDmGlobal* g = ::DmGlobal;
    QString picked;
    // The filter is built from the user's own name, to keep him out of the choice.
    TFormSelectEmployee::Choose(
        this, [&](TClientDataSet* Row) { picked = Row->FieldByName(u"EmployeeName"_s)->AsString(); },
        {.Filter = TFormSelectEmployee::NotNamed(g->EmployeeName()),
         .FocusedNodeId = g->NodeId(),
         .OnlyOnce = true});
    if (!picked.isEmpty()) OpenConversation(picked);
}

void TFrameOAMessages::MultiMessageClick() {
    TDmGlobal* g = ::DmGlobal;
    // Emptied before the dialog opens, so that names from an earlier choice don't outlive a
    // cancelled one.
    TalkToNames.clear();
    QStringList names;
    TFormSelectEmployee::Choose(this,
                                [&](TClientDataSet* Row) {
                                    const QString name = Row->FieldByName(u"EmployeeName"_s)->AsString();
                                    // The callback may run for several rows; picking "Li" and then
                                    // "li" leaves the single name "Li".
                                    if (!names.contains(name, Qt::CaseInsensitive)) names << name;
                                },
                                {.Filter = TFormSelectEmployee::NotNamed(g->EmployeeName()),
                                 .FocusedNodeId = g->NodeId(),
                                 .OnlyOnce = false});
    TalkToNames = names.join(u',');
    if (TalkToNames.isEmpty()) return;
    TFormBroadcastMessage dialog(this);
    dialog.TalkToName = TalkToNames;
    ExecModal(dialog);
}
