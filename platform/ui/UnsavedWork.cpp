/*
 * Settles unsaved work under a widget before it is left. The pages are collected first and then
 * asked one by one, and the first cancel or failure stops the round. Pages answered before that
 * stay saved or dropped.
 */
#include "platform/ui/UnsavedWork.h"

#include "platform/ui/ErrorHandler.h"
#include "platform/ui/ModalSeam.h"

#include <QPointer>
#include <QWidget>

using namespace Qt::StringLiterals;

bool AskUnsavedWork(QWidget* Root) {
    if (!Root) return true;
    QList<QPointer<QWidget>> pages{Root};
    for (QWidget* w : Root->findChildren<QWidget*>())
        if (dynamic_cast<TUnsavedWork*>(w)) pages << w;
    for (const QPointer<QWidget>& page : pages) {
        auto* work = dynamic_cast<TUnsavedWork*>(page.data());
        if (!work || !work->HasUnsavedWork()) continue;
        const QMessageBox::StandardButton answer =
            MessageBoxShow(QMessageBox::Question, u"是否保存数据？"_s,
                           QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        if (answer == QMessageBox::Yes) {
            // The page is checked before work is used again, because saving may have deleted it;
            // work left unsaved also means staying.
            if (!RunGuarded([work] { work->SaveWork(); }) || !page || work->HasUnsavedWork()) return false;
        } else if (answer == QMessageBox::No) {
            if (!RunGuarded([work] { work->DropWork(); })) return false;
        } else {
            return false;
        }
    }
    return true;
}
