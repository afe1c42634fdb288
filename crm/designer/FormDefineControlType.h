#pragma once

// "编辑类型": the control types valid for a column's data type (ValidItems, comma-separated), each
// with its description and a sample control captioned "列名".

#include "crm/designer/FormDefineChoice.h"

#include <QPointer>

class TFormDefineControlType : public TFormDefineChoice {
    Q_OBJECT
public:
    explicit TFormDefineControlType(QWidget* Parent);
    QString ControlType() const { return Selected(); }
    void SetControlType(const QString& Value) { Select(Value); }
    // Offers these items (in order) and keeps the selection when it is among them.
    void SetValidItems(const QString& Value);
    // The sample of the selected control type (none for 图片框 and 附件框).
    QWidget* Sample() const { return m_sample; }

protected:
    void SelectionChanged() override;

private:
    QPointer<QWidget> m_sample;
};
