// The form library of the console's plug-ins: the progress indicator behind GetIProgressEx, with a
// terminal bar, a silent implementation and a process-wide cancel request.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace hub {

// A progress indicator of one long run (loading data, counting a list of objects).
class IProgressEx {
public:
    virtual ~IProgressEx() = default;
    // Shows the text as the current step and advances the position by one.
    virtual void Step(const std::string& text) = 0;
    // Shows the text and starts counting again towards the new maximum.
    virtual void Step(const std::string& text, int maximum) = 0;
    // Shows the text; answers false when the operator asked to stop the run.
    virtual bool Check(const std::string& text) = 0;
    // Current position and maximum (0 when unknown).
    virtual int Position() const = 0;
    virtual int Maximum() const = 0;
};

using IProgressExPtr = std::shared_ptr<IProgressEx>;

// Builds an indicator: caption, position, maximum and the window kind (kept for the desktop one).
using TProgressFactory =
    std::function<IProgressExPtr(const std::string& caption, int position, int maximum, int kind)>;

// The indicator of a new run; by default a terminal bar (quiet when standard error is no terminal).
IProgressExPtr GetIProgressEx(const std::string& caption, int position, int maximum, int kind);
// Installs the factory GetIProgressEx uses and returns the previous one; an empty one restores the
// default.
TProgressFactory SetProgressFactory(TProgressFactory factory);

// Asks every running indicator to stop at its next check (the console host wires its interrupt key
// here; the desktop dialog's button does the same). The request holds until cleared.
void RequestProgressCancel();
void ClearProgressCancel();
bool ProgressCancelRequested();

// The pump of a long step that has no indicator of its own (a workbook build, a long statement):
// the desktop view processes its pending events here so that its cancel button works. Installs the
// pump and returns the previous one.
std::function<void()> SetProgressPump(std::function<void()> pump);
// Runs the pump; false when the operator asked to stop the run.
bool PumpProgress();

// Counts steps and answers checks; shows nothing.
class TSilentProgress : public IProgressEx {
public:
    TSilentProgress(int position = 0, int maximum = 0) : position_(position), maximum_(maximum) {}
    void Step(const std::string& text) override;
    void Step(const std::string& text, int maximum) override;
    bool Check(const std::string& text) override;
    int Position() const override { return position_; }
    int Maximum() const override { return maximum_; }
    // The last text shown (tests).
    const std::string& LastText() const { return lastText_; }

protected:
    int position_;
    int maximum_;
    std::string lastText_;
};

// A one-line bar on standard error, redrawn at most ten times a second; prints nothing when
// standard error is not a terminal.
class TTerminalProgress : public TSilentProgress {
public:
    TTerminalProgress(const std::string& caption, int position, int maximum);
    ~TTerminalProgress() override;
    void Step(const std::string& text) override;
    void Step(const std::string& text, int maximum) override;
    bool Check(const std::string& text) override;

private:
    void Draw(bool force);
    std::string caption_;
    bool enabled_;
    bool drawn_ = false;
    long long lastDrawMs_ = 0;
};

} // namespace hub
