#pragma once

// The month chooser of monthly pages: a read-only edit showing the chosen month as "yyyy年MM月"
// with a "…" button at its right edge that drops a menu of the months From..To, newest first,
// a separator after each January. The menu is built on the first drop-down and kept.

#include <QLineEdit>

class QMenu;
class QToolButton;

class TMonthPicker : public QLineEdit {
    Q_OBJECT
public:
    // To: the current month of the local date; From: twelve months earlier; the current month
    // chosen.
    explicit TMonthPicker(QWidget* Owner);

    int FromYear = 0, FromMonth = 0;
    int ToYear = 0, ToMonth = 0;
    int SelectedYear() const { return m_selectedYear; }
    int SelectedMonth() const { return m_selectedMonth; }
    // Setting either shows the month again.
    void SetSelectedYear(int Year);
    void SetSelectedMonth(int Month);

    // The "…" button: checks the range, builds the menu once and drops it below the edit.
    void ButtonClick();
    // Null until the first drop-down.
    QMenu* Menu() const { return m_menu; }
    // What picking a menu item does: the month of its caption, shown; changed() follows.
    void PickMonth(const QString& Caption);

Q_SIGNALS:
    // After the user picked a month from the menu.
    void changed();

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void Render();

    int m_selectedYear = 0, m_selectedMonth = 0;
    QToolButton* m_button;
    QMenu* m_menu = nullptr;
};
