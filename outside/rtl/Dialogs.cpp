/*
 * Sends the program's message boxes through one process-wide IMessageBoxes pointer, with a
 * function-static recorder used while none is installed. The free functions all go through
 * MessageBoxes(), so swapping the pointer redirects every caller. SetMessageBoxes hands back the
 * previous pointer for the caller to restore. The recording and terminal implementations serve
 * tests and the batch front end.
 */
#include "outside/rtl/Dialogs.h"

#include <cstdio>

namespace hub {

namespace {

// Until a host installs its own, messages are kept (and confirmations answered "No") silently.
TRecordingMessageBoxes& DefaultBoxes() {
    // Created on first use and kept for the life of the process.
    static TRecordingMessageBoxes boxes;
    return boxes;
}

IMessageBoxes* current = nullptr;

const char* KindName(TMsgKind kind) {
    switch (kind) {
    case TMsgKind::Warning:
        return "warning";
    case TMsgKind::Error:
        return "error";
    case TMsgKind::Information:
        return "information";
    case TMsgKind::Confirmation:
        return "question";
    }
    return "message";
}

} // namespace

// The pointer is not owned; an installed implementation must outlive its installation.
IMessageBoxes& MessageBoxes() { return current ? *current : DefaultBoxes(); }

// Passing null makes MessageBoxes() fall back to the recorder again.
IMessageBoxes* SetMessageBoxes(IMessageBoxes* boxes) {
    IMessageBoxes* previous = current;
    current = boxes;
    return previous;
}

void ShowWarning(const std::string& text, const std::string& caption) {
    MessageBoxes().Show(TMsgKind::Warning, text, caption);
}
void ShowError(const std::string& text, const std::string& caption) {
    MessageBoxes().Show(TMsgKind::Error, text, caption);
}
void ShowInformation(const std::string& text, const std::string& caption) {
    MessageBoxes().Show(TMsgKind::Information, text, caption);
}
bool Confirm(const std::string& text, const std::string& caption) {
    // Only Yes counts as agreement; No, Cancel and Ok all give false.
    return MessageBoxes().Ask(text, caption, false) == TMsgAnswer::Yes;
}
TMsgAnswer ConfirmWithCancel(const std::string& text, const std::string& caption) {
    return MessageBoxes().Ask(text, caption, true);
}

void TRecordingMessageBoxes::Show(TMsgKind kind, const std::string& text, const std::string& caption) {
    Entries.push_back({kind, text, caption});
}

TMsgAnswer TRecordingMessageBoxes::Ask(const std::string& text, const std::string& caption, bool withCancel) {
    Entries.push_back({TMsgKind::Confirmation, text, caption});
    // With an empty queue every question is answered Yes; queued answers are taken first in, first
    // out.
    if (Answers.empty())
        return TMsgAnswer::Yes;
    TMsgAnswer a = Answers.front();
    Answers.erase(Answers.begin());
    return a;
}

void TTerminalMessageBoxes::Show(TMsgKind kind, const std::string& text, const std::string& caption) {
    std::fprintf(stderr, "[%s]%s%s %s\n", KindName(kind), caption.empty() ? "" : " ", caption.c_str(),
                 text.c_str());
}

TMsgAnswer TTerminalMessageBoxes::Ask(const std::string& text, const std::string& caption, bool withCancel) {
    const char* answer = answer_ == TMsgAnswer::Yes ? "yes" : answer_ == TMsgAnswer::No ? "no" : "cancel";
    std::fprintf(stderr, "[question]%s%s %s -> %s\n", caption.empty() ? "" : " ", caption.c_str(), text.c_str(),
                 answer);
    // A fixed Cancel becomes No when the question offers no cancel, although the printed line
    // still says cancel.
    if (answer_ == TMsgAnswer::Cancel && !withCancel)
        return TMsgAnswer::No;
    return answer_;
}

} // namespace hub
