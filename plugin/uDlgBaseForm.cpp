/*
 * Lays out the bottom strip's buttons of the modal dialog frame. The constructor fixes the mode
 * and the default gap; FormShow, called as the dialog appears, recomputes the positions from
 * ClientWidth unless the buttons are kept.
 */
#include "plugin/uDlgBaseForm.h"

#include <cmath>

namespace hub {

TDlgBaseForm::TDlgBaseForm(db::TOraSession* session, const std::string& schemaName, bool keepButtons, int mode)
    : TBaseForm(schemaName, session, ""), keepButtons_(keepButtons), mode_(mode) {
    buttonGap_ = 40;
    // Mode 1 keeps the buttons, so the two-button centring never runs, and hides Cancel, leaving
    // OK as the only button.
    if (mode_ == 1) {
        keepButtons_ = true;
        CancelBtn.Visible = false;
    }
}

void TDlgBaseForm::FormShow() {
    buttonGap_ = GetButtonGap();
    if (mode_ == 1) {
        // One close button: at the right edge on a narrow strip, centred otherwise.
        if (ClientWidth < 2.5 * OkBtn.Width) {
            OkBtn.Left = ClientWidth - OkBtn.Width - 10;
            OkBtn.AnchorRight = true;
        } else {
            OkBtn.Left = static_cast<int>(std::lround(ClientWidth / 2.0 - OkBtn.Width / 2.0));
        }
        return;
    }
    if (keepButtons_) return;
    // Centres the pair around the gap. With ClientWidth 306, gap 40 and width 75, OK goes to 153 -
    // 20 - 75 = 58 and Cancel to 173. The new places apply only when both buttons fit inside the
    // width.
    int okLeft = static_cast<int>(std::lround(ClientWidth / 2.0 - buttonGap_ / 2.0)) - OkBtn.Width;
    int cancelLeft = static_cast<int>(std::lround(ClientWidth / 2.0 + buttonGap_ / 2.0));
    if (okLeft > 0 && ClientWidth > cancelLeft + CancelBtn.Width) {
        OkBtn.Left = okLeft;
        CancelBtn.Left = cancelLeft;
    }
}

} // namespace hub
