/*
 * Lists alerts from its own TDmAlert in the shared browse page, which gets captions, grouping,
 * sorting and columns from the constructor's settings. Open loads the data module before binding
 * the page to it. Creating and editing both go through InnerExecEditDialog, which reloads the
 * alerts after a change.
 */
#include "crm/FrameAlertManager.h"

#include "crm/DmAlert.h"
#include "crm/FormSetAlert.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/SumDBGrid.h"

using namespace Qt::StringLiterals;

TFrameAlertManager::TFrameAlertManager(QWidget* Owner)
    : TFrameBrowseBase(Owner,
                       {.Caption = u"事件提醒"_s,
                        .SourceName = u"DsAlert"_s,
                        .GroupFields = u"AlertCycle"_s,
                        .SortFields = u"CycleAndTime Asc"_s,
                        .Columns = {u"CycleAndTime"_s, u"AlertTo"_s, u"AlertContent"_s, u"ModuleName"_s},
                        .KeyField = u"AlertId"_s}),
      m_dmAlert(new TDmAlert(this)) {
    AssignUniqueComponentName(this);
    SetCommandVisible(TBrowseCommand::Import, false);
}

void TFrameAlertManager::Open() {
    m_dmAlert->Open();
    OpenOn(m_dmAlert);
    Grid()->MaxExpandColWidth(u"AlertContent"_s);
}

void TFrameAlertManager::InnerReload() {
    TFrameBrowseBase::InnerReload();
    Grid()->AutoColWidth();
}

bool TFrameAlertManager::InnerExecEditDialog() {
    TClientDataSet* cds = DataSet();
    TFormSetAlert dialog(this);
    QString id;
    if (cds->State() == dsInsert) {
        // The inserted row only signals that a new alert is wanted; it is dropped because the
        // dialog's New supplies the id.
        cds->Cancel();
        id = dialog.New(QString(), QString(), QString());
    } else {
        if (cds->IsEmpty()) return false;
        id = cds->FieldByName(u"AlertId"_s)->AsString();
        dialog.Open(id);
    }
    ExecModal(dialog);
    if (!dialog.DataChanged()) return false;
    // Reloading loses the position, so the id leads back to the edited or new alert.
    m_dmAlert->Open();
    cds->Locate(u"AlertId"_s, id, {loCaseInsensitive});
    return true;
}
