#pragma once

#include <QString>

// Opens the help document of a dialog or page caption through the global login object; does
// nothing while no one is signed in.
void ShowToolkitHelp(const QString& caption);
