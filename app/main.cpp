// The client program: 榕岫星笺平台.
//   kvo [<server list>] [--demo] [--screenshot <file.png>]
// The first parameter, when present, is the server list (host:port entries separated by commas,
// tried in that order). --demo signs in to the demonstration company by itself; --screenshot
// saves a picture of the main window once it shows the start page after sign-in, then ends
// (for checking the client on a machine without a person, e.g. under xvfb-run).

#include "app/ClientMain.h"

int main(int argc, char** argv) {
    return ClientMain(argc, argv);
}
