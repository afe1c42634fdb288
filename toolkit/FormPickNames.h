#pragma once

// A small modal list to pick one name or tick several ("ListBoxNames", "确定", "取消"): the shop
// of a user, the other shops a user may see, the users rights are copied to.

#include "platform/ui/FormBase.h"

#include <QStringList>

class QListWidget;

class TFormPickNames : public TFormBase {
    Q_OBJECT
public:
    // Names in the order given; Multi: check boxes, else one row is chosen.
    TFormPickNames(QWidget* Parent, const QString& Caption, const QStringList& Names, bool Multi);

    // Ticks (Multi) or selects (single) the names given; others are unticked.
    void SetPicked(const QStringList& Names);
    // The ticked names in list order, or the selected one.
    QStringList Picked() const;
    QListWidget* List() const { return m_list; }

private:
    void ButtonOkClick();

    QListWidget* m_list;
    bool m_multi;
};
