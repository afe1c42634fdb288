#pragma once

class QTreeWidget;

// A tree whose entries open on a click (a home page's, a centre's modules) opens them from the
// keyboard too: Enter, Return and Space on the current item do what a click on it does, for
// whatever the page connected to QTreeWidget::itemClicked. The arrows still only move.
void OpenEntriesOnKeys(QTreeWidget* Tree);
