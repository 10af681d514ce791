/*
 * Gives data modules a one-time life cycle and optional progress and message display.
 * AfterConstruction runs DoCreate, InitModule and Loaded once, and BeforeDestruction runs
 * DoneModule once, each guarded by its own flag. Progress calls do nothing unless ShowProgress is
 * set, and then need ProgressStart to have created FIProgress first; messages are suppressed when
 * Silent is set.
 */
#include "FormReposit/uZOLBaseDM.h"

#include <typeinfo>

#include "outside/rtl/Dialogs.h"
#include "outside/rtl/SysUtils.h"
#include "outside/rtl/Texts.h"
#include "outside/texts/uResourcePack.h"

namespace hub {

TZOLBaseDM::TZOLBaseDM(const std::string& name) : db::TComponent(nullptr, name) {}

TZOLBaseDM::~TZOLBaseDM() = default;

void TZOLBaseDM::AfterConstruction() {
    if (initDone_) return;
    initDone_ = true;
    DoCreate();
    InitModule();
    Loaded();
}

void TZOLBaseDM::BeforeDestruction() {
    if (doneDone_) return;
    doneDone_ = true;
    DoneModule();
}

void TZOLBaseDM::InitModule() {}

void TZOLBaseDM::DoneModule() {}

// The dates are stored in any order, with no check.
void TZOLBaseDM::SetPeriod(TDateTime dt1, TDateTime dt2) {
    DT1 = dt1;
    DT2 = dt2;
}

void TZOLBaseDM::RequireProgress() const {
    Assert(FIProgress != nullptr, "TZOLBaseDM: FIProgress is not created");
}

void TZOLBaseDM::ProgressStart(int position, int maximum) {
    if (!ShowProgress) return;
    FIProgress = GetIProgressEx(TranslateAplText(rstrLoading), position, maximum, 5);
}

void TZOLBaseDM::ProgressStep(const std::string& text) {
    if (!ShowProgress) return;
    RequireProgress();
    FIProgress->Step(text);
}

void TZOLBaseDM::ProgressStep(const std::string& text, int maximum) {
    if (!ShowProgress) return;
    RequireProgress();
    FIProgress->Step(text, maximum);
}

bool TZOLBaseDM::ProgressCheck(const std::string& text) {
    if (!ShowProgress) return true;
    RequireProgress();
    return FIProgress->Check(text);
}

void TZOLBaseDM::ProgressCheckOrBreak(const std::string& text) {
    if (ProgressCheck(text)) return;
    // The progress is released before the user-break exception is thrown.
    FIProgress.reset();
    throw ETerminated(kUserBreak);
}

void TZOLBaseDM::ProgressStop() { FIProgress.reset(); }

void TZOLBaseDM::ShowWarningMsg(const std::string& text, const std::string& caption) {
    if (!Silent) ShowWarning(text, caption);
}

void TZOLBaseDM::ShowInfoMsg(const std::string& text, const std::string& caption) {
    if (!Silent) ShowInformation(text, caption);
}

} // namespace hub
