// The desktop view of the report window in Qt 6 Widgets: the check list of reports on the left, the
// period and one parameter page per report on the right, the output settings and the run button
// below. It only maps widgets onto the window model: every click goes to the model, and every
// change the model reports (rules included) is drawn again from the model.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QWidget>

#include "outside/rtl/Dialogs.h"
#include "plugin/uRedoRade_Hub.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QVBoxLayout;

namespace hub {

namespace qtdialogs {
class TQtRunProgress;
class TQtMessageBoxes;
} // namespace qtdialogs
class TQtSelectionPicker;

class TRedoRade_HubView : public QWidget, public IWindowView {
public:
    explicit TRedoRade_HubView(TRedoRade_Hub &form);
    ~TRedoRade_HubView() override;

    void ShowView() override;
    // Draws every widget again from the model.
    void Refresh();
    // Selects the list item of a report and shows its page; false when the list does not hold it.
    bool SelectReport(int report);

    TRedoRade_Hub &Form() { return form_; }
    QListWidget *ReportList() const { return list_; }
    QTabWidget *Pages() const { return pages_; }
    QPushButton *RunButton() const { return runButton_; }
    QComboBox *LanguageBox() const { return language_; }
    QLineEdit *FolderEdit() const { return folder_; }
    qtdialogs::TQtRunProgress &RunProgress() { return *progress_; }
    // The widget of a control, by the control's name (tests and the host's screenshots).
    QWidget *ControlWidget(const std::string &name) const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // A control with the widgets that show it and how to draw them again.
    struct TBinding {
        controls::TControl *Control;
        QWidget *Main;
        std::function<void()> Draw;
    };

    void BuildList(QWidget *parent);
    void BuildPages(QWidget *parent);
    void BuildOutput(QWidget *parent);
    QWidget *BuildPage(int page);
    void AddControl(QWidget *host, QVBoxLayout *layout, QFormLayout *&form, controls::TControl &control);
    void DrawList();
    void DrawStatic();
    void Run();
    // Runs a model operation from a click; an error goes to the window's error display.
    void Guard(const std::function<void()> &action);

    TRedoRade_Hub &form_;
    int listenerId_ = 0;
    bool drawing_ = false;
    std::vector<TBinding> bindings_;
    std::vector<std::function<void()>> staticTexts_;
    QListWidget *list_ = nullptr;
    QLabel *description_ = nullptr;
    QGroupBox *descriptionBox_ = nullptr;
    QPushButton *selBtn_ = nullptr;
    QPushButton *disSelBtn_ = nullptr;
    QPushButton *invertBtn_ = nullptr;
    QGroupBox *periodBox_ = nullptr;
    QDateTimeEdit *periodFrom_ = nullptr;
    QDateTimeEdit *periodTo_ = nullptr;
    QTabWidget *pages_ = nullptr;
    std::vector<QGroupBox *> pageBoxes_;
    QGroupBox *outputBox_ = nullptr;
    QRadioButton *modeShow_ = nullptr;
    QRadioButton *modeSave_ = nullptr;
    QRadioButton *modeMail_ = nullptr;
    QLabel *folderLabel_ = nullptr;
    QLabel *emailLabel_ = nullptr;
    QComboBox *email_ = nullptr;
    QWidget *emailPanel_ = nullptr;
    QPushButton *sendButton_ = nullptr;
    QPushButton *queueButton_ = nullptr;
    QLineEdit *folder_ = nullptr;
    QCheckBox *newName_ = nullptr;
    QComboBox *language_ = nullptr;
    QPushButton *runButton_ = nullptr;
    QPushButton *closeButton_ = nullptr;
    std::unique_ptr<qtdialogs::TQtRunProgress> progress_;
    std::unique_ptr<qtdialogs::TQtMessageBoxes> boxes_;
    IMessageBoxes *previousBoxes_ = nullptr;
    std::unique_ptr<TQtSelectionPicker> picker_;
};

// Gives the window its desktop view when the process runs a QApplication; false (nothing done)
// in a process without one, such as the batch front end.
bool AttachDesktopView(TRedoRade_Hub &form);

} // namespace hub
