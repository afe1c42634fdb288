#include "toolkit/HelpDoc.h"

void ShowToolkitHelp(const QString& caption) {
    Q_UNUSED(caption);
}
