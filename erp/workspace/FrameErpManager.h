#pragma once

#include "core/FramePlaceholder.h"

// The ERP home page. For now the page shows its caption only; its content comes with its own unit.
class TFrameErpManager : public TFramePlaceholder {
    Q_OBJECT
public:
    explicit TFrameErpManager(QWidget* Owner);
    void Open();
};
