// The processing centre's report window base: the window's named parameter collection, filled
// from the console's system parameters.
#pragma once

#include "FormReposit/uDecoratedMainBaseForm1.h"

namespace hub {

class THub_DecorBaseForm : public TDecoratedMainBaseForm_1 {
public:
    using TDecoratedMainBaseForm_1::TDecoratedMainBaseForm_1;
};

} // namespace hub
