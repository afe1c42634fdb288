#pragma once

#include "core/FramePlaceholder.h"

// The attendance page. For now the page shows its caption only; its content comes with its own unit.
class TFrameWorkManager : public TFramePlaceholder {
    Q_OBJECT
public:
    explicit TFrameWorkManager(QWidget* Owner);
};
