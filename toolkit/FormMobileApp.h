#pragma once

// 手机星笺: the QR code of the companion app's address.

#include "platform/ui/FormBase.h"

#include <QString>

class TDmGlobal;

class TFormMobileApp : public TFormBase {
    Q_OBJECT
public:
    TFormMobileApp(QWidget* Parent, TDmGlobal& Global);
    // The address the QR code holds.
    const QString& Url() const { return m_url; }

private:
    QString m_url;
};
