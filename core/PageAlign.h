#pragma once

class QWidget;

// Makes Page fill the whole client area of its parent, now and whenever the parent is resized
// (the page frames of the main window and of the centres).
void AlignClient(QWidget* Page);
