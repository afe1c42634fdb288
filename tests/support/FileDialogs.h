#pragma once

// What a file dialog lists under a filter, as Qt's own dialog reads the filter.

#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QString>
#include <QStringList>

namespace kvo::test {

// The files of Folder that Qt's file dialog shows under the first entry of Filter, sorted.
inline QStringList FilesListedBy(const QString& Filter, const QString& Folder) {
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(Filter);
    const auto* model = dialog.findChild<QFileSystemModel*>();
    if (!model) return {};
    QStringList files = QDir(Folder).entryList(model->nameFilters(), QDir::Files);
    files.sort();
    return files;
}

} // namespace kvo::test
