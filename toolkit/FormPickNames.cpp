/*
 * Shows a list of names and returns the chosen ones in one of two modes fixed at construction.
 * With m_multi the choice lives in the check marks, otherwise in the current row, and SetPicked
 * and Picked both branch on that.
 */
#include "toolkit/FormPickNames.h"

#include <QListWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormPickNames::TFormPickNames(QWidget* Parent, const QString& Caption, const QStringList& Names, bool Multi)
    : TFormBase(Parent), m_multi(Multi) {
    setObjectName(u"FormPickNames"_s);
    setWindowTitle(Caption);
    m_list = Make<QListWidget>(u"ListBoxNames"_s);
    for (const QString& n : Names) {
        auto* item = new QListWidgetItem(n, m_list);
        if (Multi) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
    }
    // Preselects the first row, so confirming at once still returns a name unless the list is
    // empty.
    if (!Multi && m_list->count() > 0) m_list->setCurrentRow(0);
    ConnectGuarded(m_list, &QListWidget::itemDoubleClicked, this, [this] {
        if (!m_multi) ButtonOkClick();
    });
    auto* ok = MakeButton(u"ButtonOk"_s, u"确定"_s, [this] { ButtonOkClick(); });
    auto* cancel = MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { reject(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(ButtonRow({ok, cancel}));
    resize(320, 400);
}

void TFormPickNames::SetPicked(const QStringList& Names) {
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        // Case is ignored, so "anna" picks "Anna". In single mode the last match wins, and without
        // a match the current row stays.
        const bool on = Names.contains(item->text(), Qt::CaseInsensitive);
        if (m_multi)
            item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        else if (on)
            m_list->setCurrentItem(item);
    }
}

QStringList TFormPickNames::Picked() const {
    QStringList out;
    for (int i = 0; i < m_list->count(); ++i) {
        const QListWidgetItem* item = m_list->item(i);
        if (m_multi ? item->checkState() == Qt::Checked : item == m_list->currentItem()) out << item->text();
    }
    return out;
}

void TFormPickNames::ButtonOkClick() {
    accept();
}
