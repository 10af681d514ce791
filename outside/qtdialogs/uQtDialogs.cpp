/*
 * Puts the program's message boxes, run progress and result list on Qt Widgets, converting UTF-8
 * strings at each call. TQtRunProgress owns a window-modal QProgressDialog. While it is active, it
 * swaps in its own progress factory and pump, so every indicator created during a run is a
 * TQtProgressIndicator that writes its steps into that dialog and lets Qt process events. Start
 * must come before the indicators can reach the window, and Finish puts the previous factory and
 * pump back. The cancel button does not stop anything by itself; it calls RequestProgressCancel.
 */
#include "outside/qtdialogs/uQtDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

#include "outside/rtl/Texts.h"
#include "outside/texts/uResourcePack.h"

namespace hub::qtdialogs {

namespace {

// Uses the steady clock, so a change of the wall clock cannot stall or rush the pump's 30 ms
// throttle.
long long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Prefers the active modal widget, so a box raised during a run stacks over the progress dialog
// rather than the main window; returns null when nothing is active.
QWidget *DialogParent() {
    QWidget *parent = QApplication::activeModalWidget();
    if (parent == nullptr)
        parent = QApplication::activeWindow();
    return parent;
}

// An indicator of a module: its steps go to the run's progress window; a check processes events.
class TQtProgressIndicator : public TSilentProgress {
public:
    // Holds a reference to the run window, so the TQtRunProgress must outlive every indicator its
    // factory hands out.
    TQtProgressIndicator(TQtRunProgress &window, int position, int maximum)
        : TSilentProgress(position, maximum), window_(window) {}
    // The base step runs first so that position_ and maximum_ already hold the advanced values
    // when they are shown.
    void Step(const std::string &text) override {
        TSilentProgress::Step(text);
        window_.ShowStep(text, position_, maximum_);
        window_.Pump();
    }
    void Step(const std::string &text, int maximum) override {
        TSilentProgress::Step(text, maximum);
        window_.ShowStep(text, position_, maximum_);
        window_.Pump();
    }
    // Events, including a press of the cancel button, are processed before the base class gives
    // its answer, so a cancel clicked since the last step can already have reached
    // RequestProgressCancel.
    bool Check(const std::string &text) override {
        window_.ShowStep(text, position_, maximum_);
        window_.Pump();
        return TSilentProgress::Check(text);
    }

private:
    TQtRunProgress &window_;
};

} // namespace

// Passes the byte count explicitly, so the conversion does not depend on a terminating zero.
QString ToQt(const std::string &text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromQt(const QString &text) {
    return text.toUtf8().toStdString();
}

void TQtMessageBoxes::Show(TMsgKind kind, const std::string &text, const std::string &caption) {
    QMessageBox::Icon icon = kind == TMsgKind::Warning ? QMessageBox::Warning
                             : kind == TMsgKind::Error ? QMessageBox::Critical
                                                       : QMessageBox::Information;
    // An empty caption falls back to the translated reports title.
    QMessageBox box(icon, ToQt(caption.empty() ? TranslateAplText(rstrReports) : caption), ToQt(text),
                    QMessageBox::Ok, DialogParent());
    // An error stays above every other window.
    if (kind == TMsgKind::Error)
        box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
    box.exec();
}

TMsgAnswer TQtMessageBoxes::Ask(const std::string &text, const std::string &caption, bool withCancel) {
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
    if (withCancel)
        buttons |= QMessageBox::Cancel;
    QMessageBox box(QMessageBox::Question, ToQt(caption), ToQt(text), buttons, DialogParent());
    // Any result other than Yes or No, such as closing the box without choosing, counts as Cancel.
    switch (box.exec()) {
    case QMessageBox::Yes:
        return TMsgAnswer::Yes;
    case QMessageBox::No:
        return TMsgAnswer::No;
    default:
        return TMsgAnswer::Cancel;
    }
}

// The dialog is created here and deleted in the destructor.
TQtRunProgress::TQtRunProgress(QWidget *parent) : dialog_(new QProgressDialog(parent)) {
    dialog_->setObjectName("RunProgress");
    dialog_->setWindowModality(Qt::WindowModal);
    // Without these two settings, reaching the maximum would close or reset the dialog in the
    // middle of a run.
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setMinimumDuration(0);
    dialog_->setMinimumWidth(420);
    // A progress dialog shows itself a few seconds after its creation unless it is reset.
    dialog_->reset();
    dialog_->hide();
    // Only raises the program-wide cancel request; the run notices it at its next progress check.
    QObject::connect(dialog_, &QProgressDialog::canceled, [] { RequestProgressCancel(); });
}

// Finish must come first: the installed factory and pump capture this object and must be replaced
// before it goes away.
TQtRunProgress::~TQtRunProgress() {
    Finish();
    delete dialog_;
}

void TQtRunProgress::Start(const std::string &caption) {
    if (active_)
        return;
    active_ = true;
    dialog_->setWindowTitle(ToQt(caption));
    dialog_->setCancelButtonText(ToQt(TranslateAplText(rstrWndCancel)));
    dialog_->setLabelText(ToQt(TranslateAplText(rstr_act_DataLoading) + "..."));
    // A range of 0..0 shows a busy indicator until a step brings a real maximum.
    dialog_->setRange(0, 0);
    dialog_->setValue(0);
    dialog_->show();
    // The previous factory and pump are kept so that Finish can restore them; the lambda ignores
    // the first and last factory arguments.
    previousFactory_ =
        SetProgressFactory([this](const std::string &, int position, int maximum, int) -> IProgressExPtr {
            return std::make_shared<TQtProgressIndicator>(*this, position, maximum);
        });
    previousPump_ = SetProgressPump([this] { Pump(); });
    // Forced so the window paints at once instead of waiting out the 30 ms throttle.
    Pump(true);
}

void TQtRunProgress::Finish() {
    if (!active_)
        return;
    active_ = false;
    // Moving the saved handlers back leaves the members empty until the next Start.
    SetProgressFactory(std::move(previousFactory_));
    SetProgressPump(std::move(previousPump_));
    dialog_->reset();
    dialog_->hide();
}

void TQtRunProgress::SetCaption(const std::string& caption) {
    QString title = ToQt(caption);
    if (dialog_->windowTitle() != title) dialog_->setWindowTitle(title);
}

void TQtRunProgress::ShowStep(const std::string &text, int position, int maximum) {
    if (!active_)
        return;
    QString label = ToQt(text);
    if (dialog_->labelText() != label)
        dialog_->setLabelText(label);
    // For example, position 12 with maximum 10 shows 10; a maximum of zero or less switches back
    // to the busy indicator.
    if (maximum > 0) {
        if (dialog_->maximum() != maximum)
            dialog_->setRange(0, maximum);
        dialog_->setValue(std::min(position, maximum));
    } else if (dialog_->maximum() != 0) {
        dialog_->setRange(0, 0);
    }
}

void TQtRunProgress::Pump(bool force) {
    long long now = NowMs();
    // The first call always passes, because lastPumpMs_ starts at zero.
    if (!force && now - lastPumpMs_ < 30)
        return;
    lastPumpMs_ = now;
    // Each pump spends at most 20 ms handling events, so the run gets control back quickly.
    QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void ShowFileListDialog(QWidget *parent, const std::vector<std::string> &lines, const std::string &title) {
    QDialog dialog(parent);
    dialog.setObjectName("FileList");
    dialog.setWindowTitle(ToQt(title));
    auto *layout = new QVBoxLayout(&dialog);
    auto *text = new QPlainTextEdit(&dialog);
    text->setObjectName("FileListText");
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Each line ends with a newline, so an empty list gives an empty text box.
    QString all;
    for (const std::string &line : lines)
        all += ToQt(line) + "\n";
    text->setPlainText(all);
    layout->addWidget(text);
    auto *buttons = new QDialogButtonBox(&dialog);
    QPushButton *close =
        buttons->addButton(ToQt(TranslateAplText(rstrWndClose)), QDialogButtonBox::AcceptRole);
    close->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog.resize(720, 360);
    // Blocks until the dialog closes; the layout and widgets are children of the dialog and go
    // with it.
    dialog.exec();
}

} // namespace hub::qtdialogs
