#include "outside/formlibs/uComFormLibs.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>

namespace hub {

namespace {

std::atomic<bool> cancelRequested{false};

TProgressFactory& Factory() {
    static TProgressFactory factory;
    return factory;
}

long long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

IProgressExPtr GetIProgressEx(const std::string& caption, int position, int maximum, int kind) {
    // An empty factory falls through to the terminal bar, and only a factory ever receives the
    // kind.
    if (Factory()) return Factory()(caption, position, maximum, kind);
    return std::make_shared<TTerminalProgress>(caption, position, maximum);
}

TProgressFactory SetProgressFactory(TProgressFactory factory) {
    // Moving the old factory out before assigning lets the caller reinstall it later from the
    // return value.
    TProgressFactory previous = std::move(Factory());
    Factory() = std::move(factory);
    return previous;
}

namespace {
std::function<void()>& Pump() {
    static std::function<void()> pump;
    return pump;
}
} // namespace

std::function<void()> SetProgressPump(std::function<void()> pump) {
    std::function<void()> previous = std::move(Pump());
    Pump() = std::move(pump);
    return previous;
}

bool PumpProgress() {
    // With no pump installed this only reads the cancel flag.
    if (Pump()) Pump()();
    return !ProgressCancelRequested();
}

void RequestProgressCancel() { cancelRequested = true; }
void ClearProgressCancel() { cancelRequested = false; }
bool ProgressCancelRequested() { return cancelRequested; }

void TSilentProgress::Step(const std::string& text) {
    lastText_ = text;
    ++position_;
}

void TSilentProgress::Step(const std::string& text, int maximum) {
    lastText_ = text;
    maximum_ = maximum;
    // A new maximum starts counting again from zero, whatever position was reached before.
    position_ = 0;
}

bool TSilentProgress::Check(const std::string& text) {
    lastText_ = text;
    return !ProgressCancelRequested();
}

TTerminalProgress::TTerminalProgress(const std::string& caption, int position, int maximum)
    : TSilentProgress(position, maximum), caption_(caption), enabled_(isatty(STDERR_FILENO) == 1) {}

TTerminalProgress::~TTerminalProgress() {
    // Leaves the terminal on a fresh line so later output does not overwrite the bar.
    if (enabled_ && drawn_) std::fputs("\r\033[K", stderr);
}

void TTerminalProgress::Step(const std::string& text) {
    TSilentProgress::Step(text);
    Draw(false);
}

void TTerminalProgress::Step(const std::string& text, int maximum) {
    TSilentProgress::Step(text, maximum);
    Draw(true);
}

bool TTerminalProgress::Check(const std::string& text) {
    bool go = TSilentProgress::Check(text);
    Draw(false);
    return go;
}

// A call within 100 ms of the last drawing is skipped unless forced or nothing has been drawn yet.
void TTerminalProgress::Draw(bool force) {
    if (!enabled_) return;
    long long now = NowMs();
    if (!force && drawn_ && now - lastDrawMs_ < 100) return;
    lastDrawMs_ = now;
    drawn_ = true;
    constexpr int width = 30;
    std::string bar;
    if (maximum_ > 0) {
        // A position at or past the maximum fills all 30 cells; otherwise 7 of 20 fills 7*30/20 =
        // 10 cells.
        int filled = position_ >= maximum_ ? width : position_ * width / maximum_;
        bar = "[" + std::string(filled, '#') + std::string(width - filled, '.') + "] " +
              std::to_string(position_) + "/" + std::to_string(maximum_);
    } else {
        bar = std::to_string(position_);
    }
    // The text is cut at 40 bytes so the bar stays on one line, though this cut can split a
    // multi-byte character.
    std::string text = lastText_.size() > 40 ? lastText_.substr(0, 40) : lastText_;
    std::fprintf(stderr, "\r\033[K%s: %s %s", caption_.c_str(), bar.c_str(), text.c_str());
    std::fflush(stderr);
}

} // namespace hub
