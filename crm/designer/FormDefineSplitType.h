#pragma once

// "分隔类型": how a column is placed after the one before it ("[无]" stands for none), with a
// picture of a small form placed so.

#include "crm/designer/FormDefineChoice.h"

class TLayoutSample;

using namespace Qt::StringLiterals;

class TFormDefineSplitType : public TFormDefineChoice {
    Q_OBJECT
public:
    explicit TFormDefineSplitType(QWidget* Parent);
    QString SplitType() const;
    void SetSplitType(const QString& Value) { Select(Value.isEmpty() ? u"[无]"_s : Value); }
    TLayoutSample* Sample() const { return m_sample; }

protected:
    void SelectionChanged() override;

private:
    TLayoutSample* m_sample;
};
