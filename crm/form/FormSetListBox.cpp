/*
 * Turns a text of choices into check marks and back. FormShow rebuilds the rows from m_items and
 * checks those named in m_selected; from then on the check states are the working state, which
 * Recompute writes into the result box. Of the dialog's own steps only ButtonOkClick writes
 * m_selected, so a cancelled dialog leaves it as the caller set it. Items and Selected have to be
 * set before the dialog shows.
 */
#include "crm/form/FormSetListBox.h"

#include "platform/ui/ConnectGuarded.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormSetListBox::TFormSetListBox(QWidget* Parent) : TFormBase(Parent) {
    setWindowTitle(u"多选"_s);
    resize(560, 360);
    m_checkListBox1 = Make<QListWidget>(u"CheckListBox1"_s);
    m_checkListBox1->setFlow(QListView::LeftToRight);
    m_checkListBox1->setWrapping(true);
    m_checkListBox1->setResizeMode(QListView::Adjust);
    // The signal comes for each row that changes, so code that changes many rows blocks it and
    // updates the result box once at the end.
    ConnectGuarded(m_checkListBox1, &QListWidget::itemChanged, this, [this] { Recompute(); });

    m_editResult = Make<QLineEdit>(u"EditResult"_s);
    m_editResult->setReadOnly(true);
    auto* selectAll = MakeButton(u"LabelSelectAll"_s, u"全选"_s, [this] { LabelSelectAllClick(); });
    auto* clear = MakeButton(u"LabelClear"_s, u"清除"_s, [this] { LabelClearClick(); });
    for (QPushButton* link : {selectAll, clear}) {
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        link->setStyleSheet(u"color: blue; text-decoration: underline;"_s);
    }
    auto* ok = MakeButton(u"ButtonOk"_s, u"确定"_s, [this] { ButtonOkClick(); });
    auto* cancel = MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { reject(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_checkListBox1, 1);
    auto* result = new QHBoxLayout;
    result->addWidget(new QLabel(u"选择结果："_s, this));
    result->addWidget(m_editResult, 1);
    layout->addLayout(result);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(selectAll);
    buttons->addWidget(clear);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

void TFormSetListBox::showEvent(QShowEvent* Event) {
    TFormBase::showEvent(Event);
    FormShow();
}

// The list wraps from left to right, so cells of a third of the width make the columns: a viewport
// of 544 gives (544 - 4) / 3 = 180. A cell never gets narrower than 40.
void TFormSetListBox::resizeEvent(QResizeEvent* Event) {
    TFormBase::resizeEvent(Event);
    // Three columns of checks.
    const int cell = std::max(40, (m_checkListBox1->viewport()->width() - 4) / 3);
    m_checkListBox1->setGridSize(QSize(cell, m_checkListBox1->fontMetrics().height() + 8));
}

void TFormSetListBox::FormShow() {
    const QSignalBlocker quiet(m_checkListBox1);
    m_checkListBox1->clear();
    for (const QString& item : std::as_const(m_items)) {
        // Blank items get no row, so an empty piece, as after a closing ";", matches nothing
        // below.
        if (item.trimmed().isEmpty()) continue;
        auto* row = new QListWidgetItem(item.trimmed(), m_checkListBox1);
        row->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        row->setCheckState(Qt::Unchecked);
    }
    // With the items "Red", "Blue" and "Green", the text "green;RED;pink" checks Red and Green and
    // the box reads "Red; Green": the list's order and spelling win, and a piece without a row
    // drops out.
    for (const QString& piece : m_selected.split(u';')) {
        const QString wanted = piece.trimmed();
        for (int i = 0; i < m_checkListBox1->count(); ++i)
            if (m_checkListBox1->item(i)->text().compare(wanted, Qt::CaseInsensitive) == 0) {
                m_checkListBox1->item(i)->setCheckState(Qt::Checked);
                // If items repeat, a piece checks the first row with its text.
                break;
            }
    }
    Recompute();
}

void TFormSetListBox::Recompute() {
    QStringList checked;
    for (int i = 0; i < m_checkListBox1->count(); ++i)
        if (m_checkListBox1->item(i)->checkState() == Qt::Checked)
            checked << m_checkListBox1->item(i)->text();
    m_editResult->setText(checked.join(u"; "_s));
}

void TFormSetListBox::LabelSelectAllClick() {
    {
        // Without the blocker, checking 50 rows could run Recompute, which walks the whole list,
        // 50 times.
        const QSignalBlocker quiet(m_checkListBox1);
        for (int i = 0; i < m_checkListBox1->count(); ++i)
            m_checkListBox1->item(i)->setCheckState(Qt::Checked);
    }
    Recompute();
}

void TFormSetListBox::LabelClearClick() {
    {
        const QSignalBlocker quiet(m_checkListBox1);
        for (int i = 0; i < m_checkListBox1->count(); ++i)
            m_checkListBox1->item(i)->setCheckState(Qt::Unchecked);
    }
    // No row is checked now, so the box is emptied without walking the list.
    m_editResult->clear();
}

void TFormSetListBox::ButtonOkClick() {
    Recompute();
    m_selected = m_editResult->text();
    accept();
}
