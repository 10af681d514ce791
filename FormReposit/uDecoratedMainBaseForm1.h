// The report window base with the runner: the check list of reports and the run of ticked reports.
#pragma once

#include "FormReposit/uMainBaseForm.h"

namespace hub {

class TDecoratedMainBaseForm_1 : public TMainBaseForm {
public:
    using TMainBaseForm::TMainBaseForm;
};

} // namespace hub
