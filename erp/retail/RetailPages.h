#pragma once

// The retail folder's registrations: the till's dialog for its bill types (after those of the
// folders below).
void RegisterRetailPages();
