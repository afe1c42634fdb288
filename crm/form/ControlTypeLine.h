#pragma once

// The separator bar of a "分隔线" split: a grey band across the row with its caption in white.

#include "crm/form/ControlType.h"

class TControlTypeLine : public TControlType {
    Q_OBJECT
public:
    explicit TControlTypeLine(QWidget* Owner);

    void SetCaption(const QString& Value) override;

protected:
    void ArrangeParts() override;

private:
    QLabel* m_labelLine = nullptr;
};
