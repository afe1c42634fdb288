#pragma once

// "多选": the items of a multiple-choice column as a check list in three columns; the chosen items
// in list order, joined by "; ", show in the read-only box after "选择结果：". "全选" checks all,
// "清除" none; "确定" takes the result into Selected. Selected is read back split at ";", with
// each piece trimmed and matched without regard to case.

#include "platform/ui/FormBase.h"

#include <QStringList>

class QLineEdit;
class QListWidget;

class TFormSetListBox : public TFormBase {
    Q_OBJECT
public:
    explicit TFormSetListBox(QWidget* Parent);

    const QStringList& Items() const { return m_items; }
    void SetItems(const QStringList& Value) { m_items = Value; }
    const QString& Selected() const { return m_selected; }
    void SetSelected(const QString& Value) { m_selected = Value; }

    void FormShow();
    void LabelSelectAllClick();
    void LabelClearClick();
    void ButtonOkClick();
    // The result box: the checked items in list order joined by "; ".
    void Recompute();

protected:
    void showEvent(QShowEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    QStringList m_items;
    QString m_selected;
    QListWidget* m_checkListBox1;
    QLineEdit* m_editResult;
};
