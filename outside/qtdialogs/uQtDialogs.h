// The desktop stand-ins of the outside form libraries in Qt 6 Widgets: message boxes, the progress
// window of a run with its cancel button, and the result list window of the summary.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "outside/formlibs/uComFormLibs.h"
#include "outside/rtl/Dialogs.h"

class QWidget;
class QProgressDialog;
class QString;

namespace hub::qtdialogs {

// UTF-8 texts of the program to Qt and back.
QString ToQt(const std::string &text);
std::string FromQt(const QString &text);

// Message boxes as dialogs over the active window (warning, error on top, information, questions).
class TQtMessageBoxes : public IMessageBoxes {
public:
    void Show(TMsgKind kind, const std::string &text, const std::string &caption) override;
    TMsgAnswer Ask(const std::string &text, const std::string &caption, bool withCancel) override;
};

// The progress window of one run: window-modal over its parent, so the window cannot be used
// while the run goes on but keeps drawing; its cancel button asks the run to stop. While it is
// active, GetIProgressEx hands out indicators that show their steps in it, and the progress pump
// processes the pending events (at most every 30 ms).
class TQtRunProgress {
public:
    explicit TQtRunProgress(QWidget *parent);
    ~TQtRunProgress();
    TQtRunProgress(const TQtRunProgress &) = delete;
    TQtRunProgress &operator=(const TQtRunProgress &) = delete;

    // Shows the window and installs the indicators and the pump; Finish hides and removes them.
    void Start(const std::string &caption);
    void Finish();
    bool Active() const { return active_; }
    // The window's caption (the report being run).
    void SetCaption(const std::string& caption);
    // Shows a step text (and a position of maximum when maximum > 0).
    void ShowStep(const std::string &text, int position, int maximum);
    // Processes pending events when the last time lies 30 ms back (or always with force).
    void Pump(bool force = false);
    // The window itself (tests press its cancel button).
    QProgressDialog *Dialog() const { return dialog_; }

private:
    QProgressDialog *dialog_;
    bool active_ = false;
    long long lastPumpMs_ = 0;
    TProgressFactory previousFactory_;
    std::function<void()> previousPump_;
};

// The result list window (ShowFileList1): the summary lines under a title, modal.
void ShowFileListDialog(QWidget *parent, const std::vector<std::string> &lines, const std::string &title);

} // namespace hub::qtdialogs
