// The modal dialog frame: a bottom strip with the confirm and cancel buttons, centred around a gap
// when the dialog is shown, or a single close button.
#pragma once

#include <string>

#include "FormReposit/uBaseForm.h"

namespace hub {

enum class TModalResult { mrNone, mrOk, mrCancel };

// A button of the strip: position, size, caption, visibility and its right anchor.
struct TDlgButton {
    std::string Caption;
    int Left = 0;
    int Width = 75;
    bool Visible = true;
    bool AnchorRight = false;
};

class TDlgBaseForm : public TBaseForm {
public:
    // keepButtons: the buttons are not re-centred on show; mode 1: a single close button.
    TDlgBaseForm(db::TOraSession* session, const std::string& schemaName, bool keepButtons = false, int mode = 0);

    int ClientWidth = 306;
    int ClientHeight = 289;
    // The strip at the bottom (41 high) with its two buttons.
    int Panel1Height = 41;
    TDlgButton OkBtn{"Применить"};
    TDlgButton CancelBtn{"Отменить"};
    TModalResult ModalResult = TModalResult::mrNone;
    bool KeepButtons() const { return keepButtons_; }
    int Mode() const { return mode_; }
    int ButtonGap() const { return buttonGap_; }

    // The gap between the two buttons.
    virtual int GetButtonGap() const { return 40; }
    // Lays the buttons out as the dialog appears.
    void FormShow();

private:
    bool keepButtons_;
    int mode_;
    int buttonGap_;
};

} // namespace hub
