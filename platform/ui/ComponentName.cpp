/*
 * Builds object names from a class name and a process-wide number that only grows, so two threads
 * asking at once still get different names.
 */
#include "platform/ui/ComponentName.h"

#include <QObject>

#include <atomic>
#include <ctime>

namespace {

qint64 TickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A tick never handed out before.
qint64 NextUniqueTick() {
    static std::atomic<qint64> last{0};
    qint64 now = TickCount();
    qint64 previous = last.load();
    for (;;) {
        // With last and the clock both at 5000 the candidate is 5001; a failed exchange reloads
        // previous and the choice is made again.
        const qint64 candidate = now > previous ? now : previous + 1;
        if (last.compare_exchange_weak(previous, candidate)) return candidate;
    }
}

} // namespace

QString UniqueComponentName(const QString& ClassName) {
    return ClassName + QString::number(NextUniqueTick());
}

QString AssignUniqueComponentName(QObject* Object) {
    if (!Object) return {};
    const QString name = UniqueComponentName(QString::fromLatin1(Object->metaObject()->className()));
    Object->setObjectName(name);
    return name;
}
