#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <initializer_list>

// For a long action: the wait cursor and the given widgets disabled while the guard lives; on
// every way out (an exception included) the cursor and each widget's own enabled state come back.
// Guards nest.
class THourGlass {
public:
    explicit THourGlass(std::initializer_list<QWidget*> Disable = {});
    ~THourGlass();
    THourGlass(const THourGlass&) = delete;
    THourGlass& operator=(const THourGlass&) = delete;

private:
    struct TSaved {
        QPointer<QWidget> Widget;
        bool WasEnabled;
    };
    QList<TSaved> m_saved;
};
