#pragma once

// What the operations brief reads that no other page serves yet: the shops' sales targets with
// the figures reached, summed by the server from the sales lines (vPerformNode, GetPerformNode).
// The demo company gets a target per shop for the current month and a few alert settings, so the
// brief shows something from its history.

#include <QString>

namespace kvo::server {

class KvoServer;
class ServerDb;

namespace brief_views {

// The schema step: the targets' table and view.
const char* SchemaStep();

// Gives the target view's computed columns their declared types; once per process.
void DeclareViewTypes();

// The demo company's targets of the current month, when it has none.
void SeedTargets(ServerDb& db, const QString& CompanyCode);

// The demo company's targets (SeedTargets) and its alert settings, once, with the history.
void SeedDemo(ServerDb& db, const QString& CompanyCode);

} // namespace brief_views

// GetPerformNode (ERP).
void RegisterBriefMethods(KvoServer& server);

} // namespace kvo::server
