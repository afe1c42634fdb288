/*
 * Builds the list of users from the employee cache already in memory, without asking the server.
 * LoadUsers empties the result set and copies one row per employee; CopiedFields names the columns
 * taken over, and Password is not among them.
 */
#include "erp/workspace/DmUserList.h"

#include "core/DmEmployee.h"

#include "core/DmGlobal.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

TDmUserList::TDmUserList(QObject* Owner) : TDataModule(Owner) {
    m_cdsResult = DeclareDataSet(this, u"CdsResult"_s,
                                 {
                                     {u"NodeId", u"", ftWideString, 40, fsHidden},
                                     {u"NodeName", u"门店", ftWideString, 60},
                                     {u"Department", u"部门", ftWideString, 30},
                                     {u"EmployeeName", u"姓名", ftWideString, 30, fsKey},
                                     {u"Password", u"密码", ftWideString, 30},
                                     {u"IsAssistant", u"辅助管理员", ftBoolean},
                                     {u"Disabled", u"禁用", ftBoolean},
                                 });
    // A password is never shown, only that there is one.
    m_cdsResult->FieldByName(u"Password"_s)->OnGetText = [](TField*, QString& Text, bool DisplayText) {
        // Only the text for display is replaced; a request for the editable text leaves Text as it
        // came.
        if (DisplayText) Text = u"*"_s;
    };
    SetMainDataSet(m_cdsResult, {.ModuleName = u"用户权限"_s, .Rights = TModuleRights::Administrators});
}

void TDmUserList::LoadUsers() {
    TClientDataSet* cache = Global().DmEmployee()->CdsEmployee();
    // Holds back notifications from the list while it is closed and refilled row by row.
    const TQuietScope quiet(m_cdsResult);
    if (m_cdsResult->Active()) m_cdsResult->Close();
    m_cdsResult->CreateDataSet();
    TClientDataSet lookup;
    // Walks a clone, so the shared cache's own current row does not move under its other users.
    lookup.CloneCursor(cache, true);
    for (lookup.First(); !lookup.Eof(); lookup.Next()) {
        // The super administrator gets no row: a cache of that account and two employees gives a
        // list of two.
        if (lookup.FieldByName(u"IsSa"_s)->AsBoolean()) continue;
        m_cdsResult->Append();
        for (const QString& f : CopiedFields())
            m_cdsResult->FieldByName(f)->setValue(lookup.FieldByName(f)->Value());
        m_cdsResult->Post();
    }
    // Makes the copied rows the base state; otherwise every appended row would count as an unsaved
    // change.
    m_cdsResult->MergeChangeLog();
    DropLookup();
}

const QStringList& TDmUserList::CopiedFields() {
    static const QStringList fields{u"EmployeeName"_s, u"Department"_s, u"IsAssistant"_s,
                                    u"Disabled"_s,     u"NodeId"_s,     u"NodeName"_s};
    return fields;
}
