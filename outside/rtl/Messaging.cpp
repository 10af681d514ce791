/*
 * Keeps a process-wide map from handle to window; each TMessageWindow registers itself while it
 * lives, and SendMessage calls its WndProc directly.
 */
#include "outside/rtl/Messaging.h"

#include <map>

namespace hub {

namespace {

std::map<HWND, TMessageWindow*>& Windows() {
    static std::map<HWND, TMessageWindow*> windows;
    return windows;
}

HWND nextHandle = 0x1000;
HWND mainWindow = 0;

} // namespace

// Handles go up by 4 from 0x1000, so the first is 0x1004 and none is 0.
TMessageWindow::TMessageWindow() : handle_(nextHandle += 4) { Windows()[handle_] = this; }

TMessageWindow::~TMessageWindow() {
    Windows().erase(handle_);
    if (mainWindow == handle_)
        mainWindow = 0;
}

LRESULT TMessageWindow::WndProc(UINT, WPARAM, LPARAM) { return 0; }

LRESULT SendMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto it = Windows().find(window);
    if (it == Windows().end())
        return 0;
    return it->second->WndProc(msg, wParam, lParam);
}

HWND ApplicationMainWindow() { return mainWindow; }

void SetApplicationMainWindow(HWND window) { mainWindow = window; }

} // namespace hub
