#pragma once

#include "core/FramePlaceholder.h"

// The industry-comparison page. For now the page shows its caption only; its content comes with its own unit.
class TFrameCloudManager : public TFramePlaceholder {
    Q_OBJECT
public:
    explicit TFrameCloudManager(QWidget* Owner);
    void Open();
};
