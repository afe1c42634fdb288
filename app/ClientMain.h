#pragma once

#include <functional>

class TFormMain;

// The whole client from its start to its end (the program's main): the application, the sign-in,
// the main window and every way out with its clean-up. SignedIn, when given, runs once the start
// page shows after sign-in (a program that drives the client, as the tests' does).
int ClientMain(int argc, char** argv, const std::function<void(TFormMain&)>& SignedIn = {});
