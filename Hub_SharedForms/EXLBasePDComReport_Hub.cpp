/*
 * Provides the statistical report base that runs one stored procedure. On create it loads the
 * console's system parameters and picks the template folder from them. On init it registers the
 * summary header fields and routes each counted object's procedure calls to overridable steps.
 * PrepareData then fills the summary lines from the flags. The system parameters come from an
 * installable source, or else from the parameter package's procedure, and an Exception while
 * reading them leaves the module without parameters instead of failing it.
 */
#include "Hub_SharedForms/EXLBasePDComReport_Hub.h"

#include "outside/rtl/SysUtils.h"

namespace hub {

namespace {

// Each result row becomes one parameter named by its NAME column, with VALUE kept as a string
// variant. A null or disconnected session yields null without touching the database.
std::shared_ptr<TMyParams> ReadSystemParams(db::TOraSession* session, const std::string& schema) {
    if (session == nullptr || !session->Connected()) return nullptr;
    db::TOraStoredProc proc(nullptr, "SysParamsProc");
    proc.SetSession(session);
    proc.SetStoredProcName(schema + ".PARAM_PACK.GET_SYS_PARAMS");
    proc.PrepareSQL();
    proc.Open();
    auto params = std::make_shared<TMyParams>();
    for (proc.First(); !proc.Eof(); proc.Next())
        params->Add(proc.FieldByName("NAME").AsString(), Variant(proc.FieldByName("VALUE").AsString()));
    return params;
}

// A function-local static, so it exists on first use whatever the static initialisation order is;
// it stays empty until SetSystemParamsSource installs a function.
TSystemParamsSource& Source() {
    static TSystemParamsSource source;
    return source;
}

} // namespace

std::shared_ptr<TMyParams> _GetIntParamDM(db::TOraSession* session, const std::string& schema) {
    try {
        // An installed source replaces the package procedure entirely. Only Exception is caught;
        // other exception types still propagate.
        return Source() ? Source()(session, schema) : ReadSystemParams(session, schema);
    } catch (const Exception&) {
        // Without the parameters the reports still work from the template folder beside the host.
        return nullptr;
    }
}

// Hands back the previous source so a caller can restore it; installing an empty function brings
// back the package procedure.
TSystemParamsSource SetSystemParamsSource(TSystemParamsSource source) {
    TSystemParamsSource previous = std::move(Source());
    Source() = std::move(source);
    return previous;
}

void TEXLBasePDComReport_HubDM::DoCreate() {
    // The parameters are read before the inherited create step, so ParamModule and
    // TemplateFolderParam are already set while that step runs.
    ParamModule = _GetIntParamDM(Session(), Schema());
    TemplateFolderParam = ParamModule ? ParamModule->FindParam(kTemplateFolderParam) : nullptr;
    TEXLBaseTankerReport::DoCreate();
    SetCountData([this] { CountData(); });
}

void TEXLBasePDComReport_HubDM::InitModule() {
    TEXLBaseTankerReport::InitModule();
    // The SummaryDataInfo fields exist, empty, from init on, so the header can refer to them
    // before PrepareData fills them.
    for (int i = 1; i <= kSummaryDataInfoCount; ++i) AddFieldToDict("SummaryDataInfo" + std::to_string(i), "");
    SetParamsHook = [this](TDBItem* item, db::TCustomOraQuery* query) { SetProcParams(item, query); };
    AfterOpenHook = [this](TDBItem* item, db::TCustomOraQuery* query) { AfterProcOpen(item, query); };
}

void TEXLBasePDComReport_HubDM::BeforePrepare() {}

db::TOraStoredProc* TEXLBasePDComReport_HubDM::GetspProc() {
    // Fails when a derived class reports a work query class other than stored procedure; past
    // that, the dynamic_cast yields null if the work query is not a TOraStoredProc.
    Assert(GetWorkQueryClass() == TWorkQueryClass::wqcStoredProc,
           "TEXLBasePDComReportDM.GetspProc: FDefaultQuery: TCustomOraQuery not is TOraStoredProc\r\n"
           "Reload the function GetWorkQuery(or GetspProc) (GetWorkQuery - is new function)");
    return dynamic_cast<db::TOraStoredProc*>(GetWorkQuery());
}

void TEXLBasePDComReport_HubDM::SetProcParams(TDBItem*, db::TCustomOraQuery*) {}
void TEXLBasePDComReport_HubDM::AfterProcOpen(TDBItem*, db::TCustomOraQuery*) {}
std::vector<std::string> TEXLBasePDComReport_HubDM::CreateStringList() { return {}; }

void TEXLBasePDComReport_HubDM::SetCountData(std::function<void()> method) {
    Assert(static_cast<bool>(method), "TEXLBasePDComReport_HubDM.SetCountData: Value = nil");
    countDataMethod_ = std::move(method);
}

std::string TEXLBasePDComReport_HubDM::GetTemplatePath() {
    // A folder made only of blanks counts as absent: "  " trims to empty and the inherited path is
    // used.
    if (TemplateFolderParam != nullptr) {
        std::string folder = Trim(TemplateFolderParam->AsString());
        if (!folder.empty()) return folder;
    }
    return TEXLBaseTankerReport::GetTemplatePath();
}

void TEXLBasePDComReport_HubDM::Prepare() {
    BeforePrepare();
    TEXLBaseTankerReport::Prepare();
}

void TEXLBasePDComReport_HubDM::PrepareData() {
    TEXLBaseTankerReport::PrepareData();
    std::vector<std::string> extra;
    // CreateStringList is consulted only when the bit for flag 16 is set. Example: if
    // BuildSummaryDataInfo returns two lines, SummaryDataInfo1 and SummaryDataInfo2 get them and
    // every later field becomes empty.
    if (SummaryFlags & SummaryFlag(16)) extra = CreateStringList();
    auto lines = BuildSummaryDataInfo(SummaryFlags, EmitentMark, extra);
    // Every line is written, so a second Prepare with fewer flags leaves no stale line behind.
    for (int i = 0; i < kSummaryDataInfoCount; ++i)
        AddFieldToDict("SummaryDataInfo" + std::to_string(i + 1), i < static_cast<int>(lines.size()) ? lines[i] : "");
}

void TEXLBasePDComReport_HubDM::AfterBuildHandler(int lastRow, int secondRow) {
    TEXLBaseTankerReport::AfterBuildHandler(lastRow, secondRow);
    // Auto-fits only when enabled, a column is named, a result sheet exists and the column letters
    // give an index above zero.
    if (AutoFitOn && !AutoFitColumn.empty())
        if (auto* sheet = EXLReport->ResultSheet()) {
            int col = ColumnLetterToIndex(AutoFitColumn);
            if (col > 0) sheet->AutoFitColumn(col);
        }
}

} // namespace hub
