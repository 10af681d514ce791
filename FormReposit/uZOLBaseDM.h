// The root of every report module: a name, a period, quiet mode, messages and the progress
// indicator of long runs.
#pragma once

#include <string>
#include <vector>

#include "outside/db/Component.h"
#include "outside/formlibs/uComFormLibs.h"
#include "outside/rtl/DateUtils.h"

namespace hub {

// The module is the owner of its database components (stored procedures, datasets), so binding to
// the console's session can walk them.
class TZOLBaseDM : public db::TComponent {
public:
    virtual ~TZOLBaseDM();
    TZOLBaseDM(const TZOLBaseDM&) = delete;
    TZOLBaseDM& operator=(const TZOLBaseDM&) = delete;

    // --- virtual operations, in slot order ---
    // 1. Construction-time set-up; runs once the whole object exists (see CreateReportModule).
    virtual void InitModule();
    // 2. Release-time clean-up; runs before the members are destroyed.
    virtual void DoneModule();
    // 3. Stores the period.
    virtual void SetPeriod(TDateTime dt1, TDateTime dt2);

    IProgressExPtr FIProgress;
    // Progress indicator wanted; when false every progress call does nothing and answers continue.
    bool ShowProgress = true;
    // No message boxes: warnings and information are dropped.
    bool Silent = false;
    TDateTime DT1 = 0;
    TDateTime DT2 = 0;

    // Runs the create step, InitModule and the loaded step; called once by the factory after
    // construction (a constructor cannot reach the derived class's operations).
    void AfterConstruction();
    // Runs DoneModule once; the factory's release calls it before deleting the module.
    void BeforeDestruction();

protected:
    explicit TZOLBaseDM(const std::string& name);

    // Construction steps around InitModule: the data module's create event before it, the binding
    // of the module's components after it.
    virtual void DoCreate() {}
    virtual void Loaded() {}

    // --- progress ---
    // Obtains the indicator with the translated loading caption.
    void ProgressStart(int position, int maximum);
    void ProgressStep(const std::string& text);
    void ProgressStep(const std::string& text, int maximum);
    // True to continue.
    bool ProgressCheck(const std::string& text);
    // Checks; on a stop drops the indicator and raises the cancellation "user break".
    void ProgressCheckOrBreak(const std::string& text);
    void ProgressStop();

    // --- messages (none in silent mode) ---
    void ShowWarningMsg(const std::string& text, const std::string& caption = "");
    void ShowInfoMsg(const std::string& text, const std::string& caption = "");

private:
    void RequireProgress() const;
    bool initDone_ = false;
    bool doneDone_ = false;
};

} // namespace hub
