#pragma once

#include "core/FramePlaceholder.h"

// The online-shop settings page. For now the page shows its caption only; its content comes with its own
// unit.
class TFrameShopManager : public TFramePlaceholder {
    Q_OBJECT
public:
    explicit TFrameShopManager(QWidget* Owner);
    void Open(const QString& NodeText);
};
