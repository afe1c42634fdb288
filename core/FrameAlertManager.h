#pragma once

#include "core/FramePlaceholder.h"

// The alerts page. For now the page shows its caption only; its content comes with its own unit.
class TFrameAlertManager : public TFramePlaceholder {
    Q_OBJECT
public:
    explicit TFrameAlertManager(QWidget* Owner);
    void Open();
};
