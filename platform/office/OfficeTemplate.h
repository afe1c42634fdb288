#pragma once

// Template files as the print dialog and the fillers handle them: their kind by extension, safe
// local names for names the server gives, the native copy of a legacy template, and PDF output.

#include <QString>

enum class TOfficeTemplateKind { None, Excel, Word };

// ".xlt", ".xltx", ".xltm" are Excel templates, ".dot", ".dotx", ".dotm" Word templates (letter
// case ignored); any other name is neither.
TOfficeTemplateKind OfficeTemplateKind(const QString& fileName);

// A name given by someone else reduced to a plain file name: only what follows the last "/" or
// "\", without control characters and without leading dots or blanks, so it can never leave the
// folder it is put in nor pass for one of our own hidden files. Throws EOfficeError
// "文件名不正确：" + name when nothing usable remains.
QString SafeOfficeFileName(const QString& name);

// The file a filler reads for a template: the template itself when it is in an Office Open XML
// format, else its copy converted once by LibreOffice and kept beside it as "." + name + ".xlsx"
// (Excel) or ".docx" (Word); the copy is made again when the template's time stamp changes.
QString NativeOfficeTemplate(const QString& templateFile, TOfficeTemplateKind kind, int timeoutMs = 120000);

// Converts a spreadsheet or document to PDF with LibreOffice (macros never run).
void ConvertOfficeToPdf(const QString& source, const QString& pdfFile, int timeoutMs = 120000);
