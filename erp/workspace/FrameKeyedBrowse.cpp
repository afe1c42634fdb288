#include "erp/workspace/FrameKeyedBrowse.h"

#include "erp/masterdata/DmAddressBook.h"
#include "erp/masterdata/FormSelectAddressBook.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"

#include <QToolButton>

#include <memory>

using namespace Qt::StringLiterals;

TFormKeyedEdit::TFormKeyedEdit(QWidget* Parent, const QString& Caption, const QString& SourceName)
    : TFormEditBase(Parent, Caption, SourceName) {
    if (auto* append = findChild<QToolButton*>(u"ToolButtonAppend"_s)) append->hide();
}

void TFormKeyedEdit::Open(const QString& Id) {
    TDataModule* module = LoadKey(Id);
    TFormEditBase::Open(module);
}

void TFormKeyedEdit::InnerSetButtonState() {
    TFormEditBase::InnerSetButtonState();
    if (auto* append = findChild<QToolButton*>(u"ToolButtonAppend"_s)) append->setEnabled(false);
}

// ------------------------------------------------------------------------------- the page

TFrameKeyedBrowse::TFrameKeyedBrowse(QWidget* Owner, TBrowseSpec Spec, TKeyPicker Picker)
    : TFrameBrowseBase(Owner, std::move(Spec)), m_picker(Picker) {}

TFrameKeyedBrowse::TPickProducts& TFrameKeyedBrowse::ProductPicker() {
    static TPickProducts picker;
    return picker;
}

void TFrameKeyedBrowse::ToolButtonNewClick() {
    if (!Module()) return;
    LabelAllDataClick();
    QStringList hidden;
    {
        // The list's controls stay quiet while its keys are read.
        TClientDataSet* ds = DataSet();
        TQuietScope quiet(ds, qsKeepPosition);
        for (ds->First(); !ds->Eof(); ds->Next())
            hidden << ds->FieldByName(Spec().KeyField)->AsString();
    }
    const auto pick = [this](const QString& id) { OpenEditForm(id); };
    if (m_picker == TKeyPicker::Customer) {
        TFormSelectAddressBook::Choose(
            this, AddressBookCustom,
            [&pick](TClientDataSet* row) { pick(row->FieldByName(u"AddressBookId"_s)->AsString()); },
            {.OnlyOnce = false, .Hide = hidden});
        return;
    }
    if (!ProductPicker()) throw EKvoError(u"商品选择窗口不可用"_s);
    ProductPicker()(this, hidden, pick);
}

void TFrameKeyedBrowse::OpenEditForm(const QString& Id) {
    ExecKeyed(Id);
}

bool TFrameKeyedBrowse::InnerExecEditDialog() {
    TClientDataSet* ds = DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty()) return false;
    return ExecKeyed(ds->FieldByName(Spec().KeyField)->AsString());
}

bool TFrameKeyedBrowse::ExecKeyed(const QString& Id) {
    std::unique_ptr<TFormKeyedEdit> dialog;
    {
        const THourGlass hourGlass;
        dialog.reset(CreateKeyedDialog());
        dialog->Open(Id);
    }
    ExecModal(*dialog);
    if (!dialog->DataChanged()) return false;
    {
        const THourGlass hourGlass;
        InnerReload();
    }
    RefreshView();
    DataSet()->Locate(Spec().KeyField, Id);
    return true;
}
