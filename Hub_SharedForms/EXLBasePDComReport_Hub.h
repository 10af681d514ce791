// TEXLBasePDComReport_HubDM: the statistical report whose work query is one stored procedure; it
// writes the note and legend lines of the header from a set of flags and takes the template folder
// from the console's system parameters.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ComUnits/uParams.h"
#include "FormReposit/uEXLBaseTankerReport.h"

namespace hub {

// Reads the console's system parameters of the session (name, type, value); null when the
// database offers none. The console host may install another source.
using TSystemParamsSource = std::function<std::shared_ptr<TMyParams>(db::TOraSession* session, const std::string& schema)>;
std::shared_ptr<TMyParams> _GetIntParamDM(db::TOraSession* session, const std::string& schema);
TSystemParamsSource SetSystemParamsSource(TSystemParamsSource source);

// The name of the template folder parameter.
inline constexpr const char* kTemplateFolderParam = "COM_SETTINGS&RepTmpltFldr";

class TEXLBasePDComReport_HubDM : public TEXLBaseTankerReport {
public:
    TSummaryFlags SummaryFlags = 0;
    // A column auto-fitted after the build, when AutoFitOn.
    std::string AutoFitColumn;
    bool AutoFitOn = false;
    // The console's system parameters, and the template folder among them (null when absent).
    std::shared_ptr<TMyParams> ParamModule;
    TMyParam* TemplateFolderParam = nullptr;

    // --- virtual operations added, in slot order ---
    // 31. Reserved.
    virtual void ReservedOperation31() {}
    // 32. First step of Prepare.
    virtual void BeforePrepare();
    // 33. The report's stored procedure.
    virtual db::TOraStoredProc* GetspProc();
    // 34. Sets the procedure's parameters for one counted object.
    virtual void SetProcParams(TDBItem* item, db::TCustomOraQuery* query);
    // 35. After the procedure was opened for one counted object.
    virtual void AfterProcOpen(TDBItem* item, db::TCustomOraQuery* query);
    // 36. Extra note lines shown with flag 16.
    virtual std::vector<std::string> CreateStringList();

    void SetCountData(std::function<void()> method);
    void SetFlags(std::initializer_list<int> flags) {
        for (int f : flags) SummaryFlags |= SummaryFlag(f);
    }

    TWorkQueryClass GetWorkQueryClass() override { return TWorkQueryClass::wqcStoredProc; }
    std::string GetTemplatePath() override;
    void Prepare() override;
    void PrepareData() override;
    void AfterBuildHandler(int lastRow, int secondRow) override;

protected:
    using TEXLBaseTankerReport::TEXLBaseTankerReport;
    void DoCreate() override;
    void InitModule() override;

private:
    std::function<void()> countDataMethod_;
};

} // namespace hub
