// The desktop side of the console host: a minimal console main window (the plug-in's services and
// their reports as the console lists them) that opens the service window on the database, and the
// screenshot mode that saves the drawn service window as a PNG picture.
#pragma once

#include <string>

#include "console/uConsoleHost.h"

namespace hub::console {

struct TGuiOptions {
    std::string ServiceId;
    std::string AccessMode;
    // Saves the service window into this PNG file once it is drawn, then exits.
    std::string Screenshot;
    // The report whose page the screenshot shows (-1: the first of the list).
    int Page = -1;
};

// Runs the desktop console until its main window closes; the exit status. Needs a display (or
// QT_QPA_PLATFORM=offscreen).
int RunConsoleGui(int &argc, char **argv, TPluginLibrary &plugin, TConsoleHost &host,
                  const TGuiOptions &options);

} // namespace hub::console
