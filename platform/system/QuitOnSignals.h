#pragma once

// The program's way out when it is asked to end from outside: SIGTERM (the desktop session logs
// out), SIGINT (Ctrl+C in a terminal) and SIGHUP (the terminal went away). The handler itself only
// writes the signal's number into a socket pair (nothing else is safe inside a signal handler);
// the socket's notifier, in the event loop, ends every event loop with the exit code 128 + the
// signal, so the program leaves the way a normal close does and its clean-up runs (the sign-in
// marker, the resident office process and its profile).
//
//   QApplication app(argc, argv);
//   QuitOnSignals();
//   const int rc = QuitSignal() ? 128 + QuitSignal() : app.exec();

// Installs the handlers once; later calls do nothing. Needs the application object.
void QuitOnSignals();

// The signal that asked the program to end, 0 while none did. A signal handled by a dialog's own
// event loop before the application's loop ran is still known here.
int QuitSignal();
