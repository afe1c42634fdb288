/*
 * Hands a caption to the global object to show its help.
 */
#include "toolkit/HelpDoc.h"

#include "core/DmGlobal.h"

void ShowToolkitHelp(const QString& caption) {
    if (DmGlobal) DmGlobal->ShowHelpDoc(caption);
}
