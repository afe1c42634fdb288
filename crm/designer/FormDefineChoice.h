#pragma once

// The base of the designers' choice dialogs (数据类型, 编辑类型, 分隔类型, the report's 统计方式): a
// radio group of items, the description of the selected one below it (group "描述"), "确定" and
// "取消" (a dialog may leave out "取消" and the help button). A derived dialog gives the items and
// their descriptions and reads Selected() after OK.

#include "platform/ui/FormBase.h"

#include <QStringList>

class QButtonGroup;
class QPlainTextEdit;
class QVBoxLayout;

class TFormDefineChoice : public TFormBase {
    Q_OBJECT
public:
    struct TSpec {
        QString Caption;
        QString HelpTitle; // empty: no help button
        bool CanCancel = true;
    };
    TFormDefineChoice(QWidget* Parent, TSpec Spec);

    // Replaces the items; Descriptions by item (missing ones show nothing).
    void SetItems(const QStringList& Items, const QStringList& Descriptions);
    QStringList Items() const { return m_items; }
    QString Selected() const;
    // Selects the item equal to Value, or the first when none is.
    void Select(const QString& Value);
    QString Description() const;
    void ButtonOkClick();

protected:
    // Under the description: a sample of the selected item (control types).
    QVBoxLayout* SampleArea() const { return m_sampleArea; }
    virtual void SelectionChanged() {}

private:
    void ShowDescription();

    QStringList m_items;
    QStringList m_descriptions;
    QWidget* m_panelItems;
    QButtonGroup* m_radioGroup;
    QPlainTextEdit* m_memoDiscribe;
    QVBoxLayout* m_sampleArea;
};
