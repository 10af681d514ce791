// The in-process message layer that stands in for window messages: windows with handles,
// synchronous sends, the application's main window and hidden message windows. It lives in the
// shared run-time library so the console host and the plug-in see the same windows.
#pragma once

#include <cstdint>

namespace hub {

using HWND = intptr_t;
using WPARAM = intptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using UINT = uint32_t;

// A window that receives messages. Constructing one gives it a fresh handle; destroying it
// removes the handle, after which sends to it answer 0.
class TMessageWindow {
public:
    TMessageWindow();
    virtual ~TMessageWindow();
    TMessageWindow(const TMessageWindow&) = delete;
    TMessageWindow& operator=(const TMessageWindow&) = delete;

    HWND Handle() const { return handle_; }
    // Handles one message; the default answers 0.
    virtual LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);

private:
    HWND handle_;
};

// Sends a message and waits for the answer; an unknown handle answers 0.
LRESULT SendMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

// The application's main window (the console's main form); 0 when there is none.
HWND ApplicationMainWindow();
void SetApplicationMainWindow(HWND window);

} // namespace hub
