#pragma once

#include "core/FramePlaceholder.h"

// The user management page. For now the page shows its caption only; its content comes with its own unit.
class TFrameUserManager : public TFramePlaceholder {
    Q_OBJECT
public:
    explicit TFrameUserManager(QWidget* Owner);
    void Open();
};
