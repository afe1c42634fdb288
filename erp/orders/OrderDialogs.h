#pragma once

// What the order dialogs share besides the bill dialog base: a button of their own on the lines'
// toolbar.

class QToolButton;
class QWidget;

// Inserts Button on the lines' toolbar ("ToolBar2" of Form) before the import button.
void InsertLineTool(QWidget* Form, QToolButton* Button);
