#pragma once

#include "core/FramePlaceholder.h"

// The CRM home page; its tabs load on first selection. For now the page shows its caption only; its content
// comes with its own unit.
class TFrameCrmManager : public TFramePlaceholder {
    Q_OBJECT
public:
    explicit TFrameCrmManager(QWidget* Owner);
};
