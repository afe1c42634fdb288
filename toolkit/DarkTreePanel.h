#pragma once

// The dark blue panel a centre keeps its tree (and its buttons) in, at the page's left (the CRM's
// designers and data centres), and the bold title with "使用帮助" over a centre's right part.
//
//   m_panelLeft = MakeDarkPanel(this, u"PanelLeft"_s);
//   m_treeView = MakeDarkTree(m_panelLeft, u"TreeView"_s);
//   QHBoxLayout* title = MakeTitleBar(this, &m_panelTitle, [this] { SpeedButtonShowHelpClick(); });

#include <QString>

#include <functional>

class QHBoxLayout;
class QLabel;
class QTreeWidget;
class QWidget;

// A panel named Name, white text on the centres' blue.
QWidget* MakeDarkPanel(QWidget* Owner, const QString& Name);
// A tree on the panel's colours without header, frame, root decoration or editing, Width wide.
QTreeWidget* MakeDarkTree(QWidget* Panel, const QString& Name, int Width = 200);
// A push button named Name that runs Click (guarded).
QWidget* MakePanelButton(QWidget* Panel, const QString& Name, const QString& Caption,
                         std::function<void()> Click);
// The bold title label (PanelTitle, into *Title) and the tool button "使用帮助"
// (SpeedButtonShowHelp) that runs Help.
QHBoxLayout* MakeTitleBar(QWidget* Owner, QLabel** Title, std::function<void()> Help);
