#pragma once

#include <QString>

// Facts about this computer that sign-in, the heartbeat and the clock-in host report.

// The host name without its domain.
QString GetComputerName();

// The IPv4 addresses of the network interfaces that are up (loopback left out), joined by ";";
// empty when there is none.
QString GetIpv4List();

// The hardware address of the first non-loopback network adapter as 12 upper-case hex digits;
// empty when there is none.
QString GetNetworkAdapterAddress();

// Running processes whose executable file name (without folder) equals ExeFileName, compared
// case-insensitively.
int CountProcessesByName(const QString& ExeFileName);
