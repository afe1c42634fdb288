#pragma once

class TDmGlobal;
struct TDmGlobalHooks;

// Installs the export dialog (TFormExportData) as ExportData and the import dialog
// (TFormImportData) as ImportData. While an import runs, its notification callbacks reach the
// dialog through TFormImportData::Current() (for FindCol and the Focus helpers).
void InstallExcelHooks(TDmGlobalHooks& Hooks);
void InstallExcelHooks(TDmGlobal& Global);
