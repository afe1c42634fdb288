/*
 * Connects the global export and import hooks to their modal dialogs. Each hook function fills in
 * a dialog on the stack, runs it and returns true only when it was accepted, after a closing
 * message; otherwise it returns false silently.
 */
#include "toolkit/ExcelHooks.h"

#include "core/DmGlobal.h"
#include "platform/base/Errors.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/FormExportData.h"
#include "toolkit/FormImportData.h"
#include "toolkit/SumDBGrid.h"

using namespace Qt::StringLiterals;

namespace {

bool ExportData(TDmGlobal& Global, QWidget* SumDBGrid, const QString& ShortFileName) {
    // The hook receives a plain widget; null and a widget of another class both give null here and
    // end in the same error.
    auto* grid = qobject_cast<TSumDBGrid*>(SumDBGrid);
    if (!grid) throw EKvoError(u"没有指定要导出的表格"_s);
    TFormExportData dialog(grid->window());
    dialog.Global = &Global;
    dialog.setSourceSumDBGrid(grid);
    dialog.ShortFileName = ShortFileName;
    dialog.FormShow();
    if (ExecModal(dialog) != QDialog::Accepted) return false;
    ShowMessage(u"数据导出顺利完成"_s);
    return true;
}

bool ImportData(TDmGlobal& Global, TClientDataSet* Dataset, const QString& KeyField,
                std::function<void()> BeforeImport, std::function<void()> AfterImport) {
    TFormImportData dialog;
    dialog.Global = &Global;
    dialog.Dataset = Dataset;
    dialog.KeyField = KeyField;
    // Wrapped only when a callback was given, since calling an empty std::function throws. The
    // wrapper drops the dialog argument.
    if (BeforeImport) dialog.BeforeOkClick = [f = std::move(BeforeImport)](TFormImportData*) { f(); };
    if (AfterImport) dialog.AfterOkClick = [f = std::move(AfterImport)](TFormImportData*) { f(); };
    if (ExecModal(dialog) != QDialog::Accepted) return false;
    ShowMessage(u"数据导入顺利完成"_s);
    return true;
}

} // namespace

void InstallExcelHooks(TDmGlobalHooks& Hooks) {
    // Overwrites whatever was installed in these two hooks; the other members of Hooks stay
    // untouched.
    Hooks.ExportData = &ExportData;
    Hooks.ImportData = &ImportData;
}

void InstallExcelHooks(TDmGlobal& Global) {
    InstallExcelHooks(Global.Hooks);
}
