/*
 * Edits the row of a single key: Open lets the subclass load it through LoadKey and passes the
 * module on to the base dialog, which offers no appending.
 */
#include "erp/workspace/FormKeyedEdit.h"

#include "core/DmGlobal.h"
#include "erp/masterdata/DmAddressBook.h"
#include "erp/masterdata/DmProduct.h"
#include "erp/workspace/FormSelectStock.h"
#include "platform/data/ClientDataSet.h"

#include <QToolButton>

#include <memory>

using namespace Qt::StringLiterals;

TFormKeyedEdit::TFormKeyedEdit(QWidget* Parent, const QString& Caption, const QString& SourceName)
    : TFormEditBase(Parent, Caption, SourceName) {
    SetAppendVisible(false);
}

void TFormKeyedEdit::Open(const QString& Id) {
    TDataModule* module = LoadKey(Id);
    TFormEditBase::Open(module);
}

void TFormKeyedEdit::InnerSetButtonState() {
    TFormEditBase::InnerSetButtonState();
    // Comes after the base call, which sets the button states and could enable it again.
    if (auto* append = findChild<QToolButton*>(u"ToolButtonAppend"_s)) append->setEnabled(false);
}
