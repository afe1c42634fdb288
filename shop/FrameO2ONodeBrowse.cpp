/*
 * Lists the retail stores by area and lets the user add, edit and delete them. InnerQuery copies
 * the server's answer into a local list, which is what the page displays; changes go through a
 * separate edit dialog or data module, after which the list is fetched again. New and edit share
 * OpenNodeEdit, since a store is identified by the id of its address book entry.
 */
#include "shop/FrameO2ONodeBrowse.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "erp/masterdata/DmAddressBook.h"
#include "erp/masterdata/FormSelectAddressBook.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/data/QuietScope.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"
#include "shop/DmO2ONode.h"
#include "shop/FormO2ONodeEdit.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

TFrameO2ONodeBrowse::TFrameO2ONodeBrowse(QWidget* Owner)
    : TFrameBrowseBase(Owner, {.Caption = u"零售门店"_s,
                               .SourceName = u"DsResult"_s,
                               .GroupFields = u"Area"_s,
                               .SortFields = u"Area Asc;NodeName Asc"_s,
                               .KeyField = u"NodeId"_s,
                               .DeleteQuestion = u"确定要删除当前的数据吗?"_s}),
      m_dmO2ONode(new TDmO2ONode(this)),
      m_cdsResult(DeclareDataSet(this, u"CdsResult"_s,
                                 {
                                     {u"Area", u"区域", ftWideString, 30},
                                     {u"NodeName", u"门店", ftWideString, 60},
                                     {u"Tel", u"电话", ftWideString, 30},
                                     {u"Longitude", u"经度", ftFloat},
                                     {u"Altitudes", u"纬度", ftFloat},
                                     {u"Addr", u"地址", ftWideString, 60},
                                     {u"ModifyTime", u"修改时间", ftDateTime, 0, 0, u"yyyy-mm-dd hh:nn:ss"},
                                     {u"NodeId", u"", ftGuid, 38, fsHidden},
                                 })) {
    setObjectName(u"FrameO2ONodeBrowse"_s);
    AssignUniqueComponentName(this);
    SetCommandVisible(TBrowseCommand::Sort, false);
    SetCommandVisible(TBrowseCommand::Import, false);
    SetCommandVisible(TBrowseCommand::Export, false);
}

// Checks and unpacks the answer before touching the list, so a null answer leaves the old rows in
// place.
void TFrameO2ONodeBrowse::InnerQuery() {
    TDmGlobal& g = *::DmGlobal;
    const QVariant data = UnpackVariant(g.RIOErpWeb()->GetO2ONode(
        g.LoginId(), QString(),
        u"O2ONode.NodeId,O2ONode.Longitude,O2ONode.Altitudes,O2ONode.ModifyTime,AddressBook.AddressBookName,"
        "AddressBook.Area,AddressBook.Tel,AddressBook.Addr"_s));
    if (data.isNull()) throw EKvoError(u"服务器没有返回数据"_s);
    TClientDataSet answer;
    answer.setData(data.toByteArray());
    // Keeps the attached controls quiet while the rows are emptied and refilled one by one.
    TQuietScope quiet(m_cdsResult, qsControlsOnly);
    // The first query creates the list; later ones reuse it, so the fields and whatever is bound
    // to them stay valid.
    if (m_cdsResult->Active())
        m_cdsResult->EmptyDataSet();
    else
        m_cdsResult->CreateDataSet();
    m_cdsResult->setLogChanges(false);
    for (answer.First(); !answer.Eof(); answer.Next()) {
        m_cdsResult->Append();
        for (const QString& name :
             {u"Area"_s, u"Tel"_s, u"Longitude"_s, u"Altitudes"_s, u"Addr"_s, u"ModifyTime"_s, u"NodeId"_s})
            m_cdsResult->FieldByName(name)->setAsVariant(answer.FieldByName(name)->AsVariant());
        // The one column whose name differs: the store's name comes from its address book entry.
        m_cdsResult->FieldByName(u"NodeName"_s)
            ->setAsVariant(answer.FieldByName(u"AddressBookName"_s)->AsVariant());
        m_cdsResult->Post();
    }
    m_cdsResult->First();
}

void TFrameO2ONodeBrowse::Open() {
    InnerQuery();
    // The page shows the local list, while the module is passed along as the page's data module.
    OpenOn(m_dmO2ONode, m_cdsResult);
}

// Returns false in both cases; the reload after a change has already been done in OpenNodeEdit.
bool TFrameO2ONodeBrowse::InnerExecEditDialog() {
    if (!m_cdsResult->Active() || m_cdsResult->IsEmpty()) return false;
    OpenNodeEdit(m_cdsResult->FieldByName(u"NodeId"_s)->AsString());
    return false;
}

// Takes the id of a listed store or of an address book entry just chosen for a new one.
void TFrameO2ONodeBrowse::OpenNodeEdit(const QString& NodeId) {
    bool changed = false;
    {
        THourGlass hourGlass;
        TFormO2ONodeEdit dialog(this);
        dialog.Open(NodeId);
        ExecModal(dialog);
        // Read before the scope ends, which destroys the dialog and the hourglass ahead of the
        // reload.
        changed = dialog.DataChanged();
    }
    if (!changed) return;
    InnerQuery();
    RefreshView();
    // InnerQuery ends on the first row, so the edited or new store is made current again.
    m_cdsResult->Locate(u"NodeId"_s, NodeId);
}

void TFrameO2ONodeBrowse::ToolButtonNewClick() {
    LabelAllDataClick();
    QStringList hidden;
    {
        // The loop walks the whole list to collect ids; the scope keeps the user's current row
        // from being lost by that.
        TQuietScope quiet(m_cdsResult, qsKeepPosition);
        for (m_cdsResult->First(); !m_cdsResult->Eof(); m_cdsResult->Next())
            hidden << m_cdsResult->FieldByName(u"NodeId"_s)->AsString();
    }
    TFormSelectAddressBook::Choose(
        this, AddressBookNode,
        [this](TClientDataSet* Row) { OpenNodeEdit(Row->FieldByName(u"AddressBookId"_s)->AsString()); },
        {.OnlyOnce = false, .Hide = hidden});
}

void TFrameO2ONodeBrowse::ToolButtonDeleteClick() {
    if (!m_cdsResult->Active() || m_cdsResult->IsEmpty()) return;
    if (!MessageBoxQuestion(DeleteQuestionOf())) return;
    // The id is taken before the module and the reload come into play, and names the store in the
    // error below.
    const QString id = m_cdsResult->FieldByName(u"NodeId"_s)->AsString();
    // A module of its own loads just this store, apart from the one the page holds, and goes away
    // at the end of the method.
    TDmO2ONode module(this);
    module.Open(id);
    // The store may have vanished on the server since the list was fetched.
    if (module.CdsO2ONode()->IsEmpty()) throw EKvoError(u"零售门店数据不存在: "_s + id);
    module.CdsO2ONode()->Delete();
    module.SetO2ONode(true);
    // Fetches the list anew instead of removing the row locally, so it shows what the server now
    // holds.
    Open();
}
