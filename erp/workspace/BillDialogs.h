#pragma once

// The bill dialogs registered with the bill services (TDmBill::OpenBill) by bill type: this
// folder's in/out and stock-adjust bills; the folders above register theirs the same way with
// BillDialogOpener.

#include "erp/workspace/DmBill.h"
#include "platform/ui/ModalSeam.h"

#include <QApplication>
#include <QWidget>

// Create, open, make the code's line current, show modally, answer whether data changed, free.
template <typename T> TDmBill::TBillOpener BillDialogOpener() {
    return [](QObject* Owner, const QString& BillType, const QString& SerialNo,
              const QString& LocateUniqueCode) {
        QWidget* parent = qobject_cast<QWidget*>(Owner);
        if (!parent && Owner) parent = qobject_cast<QWidget*>(Owner->parent());
        if (!parent) parent = QApplication::activeWindow();
        T dialog(parent);
        dialog.Open(BillType, SerialNo);
        dialog.LocateUniqueCode(LocateUniqueCode);
        ExecModal(dialog);
        return dialog.DataChanged();
    };
}

void RegisterBillDialogs();
