#pragma once

#include <QWidget>

class QLabel;

// The common body of workspace pages whose real content comes with their own unit: a heading
// with the page's caption and a note that the page is not there yet. Each page class names
// itself (unique component name) and fills its parent's client area.
class TFramePlaceholder : public QWidget {
    Q_OBJECT
public:
    TFramePlaceholder(QWidget* Owner, const QString& Caption);

    // How often Open ran (the pages that have one).
    int OpenCount = 0;
    QString LastOpenArg;

private:
    QLabel* m_labelCaption = nullptr;
    QLabel* m_labelNote = nullptr;
};
