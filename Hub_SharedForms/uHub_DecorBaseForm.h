// The processing centre's report window base: the window's named parameter collection, filled
// from the console's system parameters when the window is constructed.
#pragma once

#include <memory>

#include "ComUnits/uParams.h"
#include "FormReposit/uDecoratedMainBaseForm1.h"

namespace hub {

class THub_DecorBaseForm : public TDecoratedMainBaseForm_1 {
public:
    THub_DecorBaseForm(const std::string& accessMode, console::IConsoleCallback* consoleCallback,
                       const std::string& serviceId, const std::string& iconName);

    // The console's system parameters ("E-MAIL&Srv", "COM_SETTINGS&RepTmpltFldr", ...); empty when
    // the database offers none.
    TMyParams& Params() { return *params_; }
    TMyParams* SystemParams() override { return params_.get(); }

private:
    std::shared_ptr<TMyParams> params_;
};

} // namespace hub
