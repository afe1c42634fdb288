#pragma once

#include "core/FramePlaceholder.h"

// The after-sales page. For now the page shows its caption only; its content comes with its own unit.
class TFrameCSManager : public TFramePlaceholder {
    Q_OBJECT
public:
    explicit TFrameCSManager(QWidget* Owner);
};
