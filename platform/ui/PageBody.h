#pragma once

class QBoxLayout;
class QWidget;

// The body of a page under its title and query rows: it takes the room left, and while it is
// hidden (before the first query) the rows above stay at the top instead of spreading.
void AddPageBody(QBoxLayout* Layout, QWidget* Body);
