#pragma once

#include <QString>
#include <QStringList>

// The fixed description of a module, page or bill type named by its Chinese caption, shown in
// page description labels and appended to permission refusals. Paragraphs are separated by a
// single "\r". Exact-name lookup; empty for any other text.
QString GetModuleDiscribe(const QString& ModuelName);

// The names that have a description, in table order.
QStringList ModuleDiscribeNames();
