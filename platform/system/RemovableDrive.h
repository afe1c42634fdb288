#pragma once

#include <QString>

// True when the file lies on a removable drive (a USB stick, a memory card); false on any doubt.
// Login settings are not kept when the program runs from such a drive.
bool IsOnRemovableDrive(const QString& FilePath);

// The decision for one mount: its root folder and block device, with the kernel's block device
// facts read from SysRoot (normally "/sys").
bool IsRemovableMount(const QString& MountRoot, const QString& Device, const QString& SysRoot);
