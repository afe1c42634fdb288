#pragma once

// A form's component by its name, as the user sees it: tests reach controls through their object
// names, never through members. A missing one fails the test with its name.

#include <QObject>
#include <QString>

#include <stdexcept>

namespace kvo::test {

template <typename T> T* Child(const QObject* Parent, const QString& Name) {
    T* c = Parent->findChild<T*>(Name);
    if (!c) throw std::runtime_error("no control " + Name.toStdString());
    return c;
}

template <typename T> T* Child(const QObject* Parent, const char* Name) {
    return Child<T>(Parent, QString::fromUtf8(Name));
}

} // namespace kvo::test
