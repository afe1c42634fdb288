#pragma once

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <initializer_list>

class QAbstractScrollArea;
class QScrollArea;

// Small helpers so a form built in code reads like its description: controls with their names,
// rows of caption and control, a row of buttons.

// A child of Parent of type T whose objectName is Name (so tests find it with findChild).
template <typename T> T* MakeNamed(QWidget* Parent, const QString& Name) {
    T* w = new T(Parent);
    w->setObjectName(Name);
    return w;
}

// A label showing Caption.
QLabel* MakeLabel(QWidget* Parent, const QString& Caption, const QString& Name = QString());

// A push button with Caption named Name.
QPushButton* MakeButton(QWidget* Parent, const QString& Caption, const QString& Name);

// Buttons with Caption named Name whose click runs Click guarded (the connection ends with
// Context).
QPushButton* MakeButton(QWidget* Parent, const QString& Name, const QString& Caption, const QObject* Context,
                        std::function<void()> Click);
QToolButton* MakeToolButton(QWidget* Parent, const QString& Name, const QString& Caption,
                            const QObject* Context, std::function<void()> Click);

// Shows or hides Control. A control a QToolBar holds is shown or hidden through the tool bar's
// action for it: the tool bar shows it again whatever the widget itself was told.
void SetControlVisible(QWidget* Control, bool Visible);

// The title panel of pages and dialogs ("PanelTitle"): the flat button "使用帮助"
// ("SpeedButtonShowHelp", running Help) and the caption in large bold type ("LabelTitle").
QFrame* MakeTitlePanel(QWidget* Parent, const QString& Caption, const QObject* Context,
                       std::function<void()> Help);

// Appends the row Caption + Control to Layout; the caption label (its buddy the control).
QLabel* AddRow(QFormLayout* Layout, const QString& Caption, QWidget* Control);

// A horizontal row of the widgets; with Qt::AlignRight (the default) they sit at the right end,
// with Qt::AlignLeft at the left, with Qt::AlignHCenter in the middle.
QHBoxLayout* ButtonRow(std::initializer_list<QWidget*> Widgets, Qt::Alignment Align = Qt::AlignRight);

// A grid, list or memo keeps room for Rows rows (a grid's titles besides) or lines of text, however
// little its layout has: a form too short for it scrolls (ScrollWhenShort) rather than squeezing
// it to its title row.
void KeepRows(QAbstractScrollArea* View, int Rows);

// Body in a frameless scroll area named Name: the body keeps the least size its controls need and
// the area scrolls when it has less room than that.
QScrollArea* ScrollWhenShort(QWidget* Body, const QString& Name);
