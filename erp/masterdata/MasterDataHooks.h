#pragma once

// Lets the core (login object, main window) read shop names and states from the shop cache,
// which it may not name itself. The program entry installs this once.

struct TDmGlobalHooks;

void InstallMasterDataHooks(TDmGlobalHooks& Hooks);
