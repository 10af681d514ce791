// Message boxes as an interface: the desktop UI shows dialogs, the console host prints and answers
// by its options, tests record them. One implementation is current per process.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace hub {

enum class TMsgKind { Warning, Error, Information, Confirmation };
// Answers of a confirmation.
enum class TMsgAnswer { Yes, No, Cancel, Ok };

class IMessageBoxes {
public:
    virtual ~IMessageBoxes() = default;
    // Shows a message of the kind; an error is shown on top of every other window.
    virtual void Show(TMsgKind kind, const std::string& text, const std::string& caption) = 0;
    // Asks a question; withCancel offers a third answer.
    virtual TMsgAnswer Ask(const std::string& text, const std::string& caption, bool withCancel) = 0;
};

// The current implementation (a silent recorder until the host installs one).
IMessageBoxes& MessageBoxes();
// Installs an implementation for the process and returns the previous one; null restores the default.
IMessageBoxes* SetMessageBoxes(IMessageBoxes* boxes);

void ShowWarning(const std::string& text, const std::string& caption = "");
void ShowError(const std::string& text, const std::string& caption = "");
void ShowInformation(const std::string& text, const std::string& caption = "");
bool Confirm(const std::string& text, const std::string& caption = "");
TMsgAnswer ConfirmWithCancel(const std::string& text, const std::string& caption = "");

// Records every message and answers confirmations from a queue (Yes when it is empty).
class TRecordingMessageBoxes : public IMessageBoxes {
public:
    struct TEntry {
        TMsgKind Kind;
        std::string Text;
        std::string Caption;
    };
    void Show(TMsgKind kind, const std::string& text, const std::string& caption) override;
    TMsgAnswer Ask(const std::string& text, const std::string& caption, bool withCancel) override;

    std::vector<TEntry> Entries;
    std::vector<TMsgAnswer> Answers; // consumed from the front
};

// Installs a recorder for a scope (tests).
class TMessageBoxesScope {
public:
    TMessageBoxesScope() { previous_ = SetMessageBoxes(&Recorder); }
    ~TMessageBoxesScope() { SetMessageBoxes(previous_); }
    TRecordingMessageBoxes Recorder;

private:
    IMessageBoxes* previous_;
};

// Prints to standard error; answers confirmations with a fixed answer (the batch front end's option).
class TTerminalMessageBoxes : public IMessageBoxes {
public:
    explicit TTerminalMessageBoxes(TMsgAnswer fixedAnswer = TMsgAnswer::No) : answer_(fixedAnswer) {}
    void Show(TMsgKind kind, const std::string& text, const std::string& caption) override;
    TMsgAnswer Ask(const std::string& text, const std::string& caption, bool withCancel) override;

private:
    TMsgAnswer answer_;
};

} // namespace hub
