#pragma once

#include <QString>

#include <atomic>
#include <functional>

class QProgressDialog;

// A long read (a file through another program, for instance) on a worker thread while the window
// keeps painting: after a moment a progress window with Text and a "取消" button shows. The work
// polls the flag it is given and ends early once it is set. An error of the work is raised here;
// a cancelled run raises EAbort (the user has been told by his own click). Work must not touch
// widgets.
void RunCancellable(const QString& Text, const std::function<void(const std::atomic<bool>& Cancelled)>& Work);

// For tests: called with the progress window once it shows.
void SetCancellableWorkObserver(std::function<void(QProgressDialog&)> Observer);
