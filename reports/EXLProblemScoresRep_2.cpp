/*
 * Builds the second problem-balance report. Prepare copies each procedure row into DS, turns the
 * id, the service and the two threshold texts into numbers or nulls, and remembers the name of the
 * service whose id reads "1". For each record DS computes a threshold caption from TYPE_OVERDRW,
 * and the bands group the lines by that type with a header and a footer. At the build D:E and H of
 * the data row get the amount format, and the format hook switches them to the cost format on
 * lines of that service.
 */
#include "reports/EXLProblemScoresRep_2.h"

#include "outside/rtl/DateUtils.h"
#include "outside/rtl/SysUtils.h"
#include "outside/rtl/Texts.h"
#include "outside/texts/uResourcePack.h"

namespace hub {

TEXLProblemScores_2::TEXLProblemScores_2(const std::string& schema, db::TOraSession* session,
                                         db::TDataSet* listDataSet)
    : TEXLBaseRedoRadeReportDM("EXLProblemScores_2", schema, session, listDataSet) {
    ospGetProblemBalance2.SetStoredProcName("xxxx.STAT_PACK.GET_PROBLEM_BALANCE_2");

    auto& f = DS.FieldDefs();
    // The order of these fields matches AppendRecord; the calculated TYPE_OVERDRW_STR is filled by
    // DSCalcFields, not appended.
    f.Add("ID", db::TFieldType::ftFloat);
    f.Add("NAME", db::TFieldType::ftString, 298);
    f.Add("ID_SERVICE", db::TFieldType::ftFloat);
    f.Add("SERVICE_NAME", db::TFieldType::ftString, 40);
    f.Add("BALANCE", db::TFieldType::ftFloat);
    f.Add("TYPE_OVERDRW", db::TFieldType::ftFloat);
    f.Add("ALARM_BARRIER_D", db::TFieldType::ftFloat);
    f.Add("ALARM_BARRIER_M", db::TFieldType::ftFloat);
    f.Add("TYPE_LIMIT_D", db::TFieldType::ftString, 1);
    f.Add("TYPE_LIMIT_M", db::TFieldType::ftString, 1);
    f.Add("MANAGER", db::TFieldType::ftString, 40);
    f.Add("PHONE", db::TFieldType::ftString, 40);
    f.AddCalculated("TYPE_OVERDRW_STR", db::TFieldType::ftString, 100);
    DS.OnCalcFields = [this](db::TMemDataSet& ds) { DSCalcFields(ds); };

    EXLRptMain.Name = "EXLRptMain";
    EXLRptMain.SetTemplate(kRedoRadeTemplate);
    auto& b = EXLRptMain.Bands();
    b.Add("Title", "A1:K5", xlsx::xlrbtTitle);
    // Breaks on TYPE_OVERDRW, the value DSCalcFields turns into the caption text.
    b.Add("GroupHeader1", "A6:K8", xlsx::xlrbtGroupHeader, 1, "TYPE_OVERDRW", "GroupFooter1");
    b.Add("MasterData", "A10:K10", xlsx::xlrbtMasterData);
    b.Add("GroupFooter1", "A11:K11", xlsx::xlrbtGroupFooter, 1);
    // The summary starts under the threshold footer: the two bands cannot share row 11.
    b.Add("Summary", "A12:K14", xlsx::xlrbtSummary);
    EXLRptMain.OnBeforeBuild = [this](xlsx::TEXLReport&) { SetRangeNumberFormat("D10:E10;H10", nfkAmount); };
    EXLRptMain.OnFormatCell = [this](xlsx::TEXLReport&, Variant& value, xlsx::TWorksheet&, xlsx::TEXLReportBand&,
                                     int col, int row, int templRow) { EXLRptMainFormatCell(value, col, row, templRow); };
}

void TEXLProblemScores_2::InitModule() {
    EXLReport = &EXLRptMain;
    TEXLBaseRedoRadeReportDM::InitModule();
    EXLRptMain.SetTemplSheet("ProblemScores2");
    // The day the module was made, not the report period: balances are those of now.
    AddFieldToDict("Today", DateToStr(DateOf(Now())));
}

void TEXLProblemScores_2::RegisterDictionary() {
    TEXLBaseRedoRadeReportDM::RegisterDictionary();
    AddStandardDictionary(DictGroups | 0x41006);
}

void TEXLProblemScores_2::Prepare() {
    TEXLBaseRedoRadeReportDM::Prepare();
    ResetDS();
    db::TOraStoredProc* proc = GetspProc();
    proc->Close();
    proc->Open();
    for (proc->First(); !proc->Eof(); proc->Next()) {
        // Kept as text, because it is both parsed to a number and compared with "1" below.
        std::string serviceId = proc->FieldByName("ID_SERVICE").AsString();
        std::string serviceName = proc->FieldByName("SERVICE_NAME").AsString();
        double id = 0, service = 0, alarmD = 0, alarmM = 0;
        // Trimmed before parsing: " 42 " gives 42, while empty or non-numeric text leaves the flag
        // false and the field null.
        bool hasId = TryStrToFloat(Trim(proc->FieldByName("ID").AsString()), id);
        bool hasService = TryStrToFloat(Trim(serviceId), service);
        bool hasAlarmD = TryStrToFloat(Trim(proc->FieldByName("ALARM_BARRIER_D").AsString()), alarmD);
        bool hasAlarmM = TryStrToFloat(Trim(proc->FieldByName("ALARM_BARRIER_M").AsString()), alarmM);
        // A threshold that is not set stays empty rather than showing as 0.
        DS.AppendRecord({hasId ? Variant(id) : Variant::Null(), Variant(proc->FieldByName("NAME").AsString()),
                         hasService ? Variant(service) : Variant::Null(), Variant(serviceName),
                         Variant(proc->FieldByName("BALANCE").AsFloat()),
                         Variant(proc->FieldByName("TYPE_OVERDRW").AsFloat()),
                         hasAlarmD ? Variant(alarmD) : Variant::Null(), hasAlarmM ? Variant(alarmM) : Variant::Null(),
                         Variant(proc->FieldByName("TYPE_LIMIT_D").AsString()),
                         Variant(proc->FieldByName("TYPE_LIMIT_M").AsString()),
                         Variant(proc->FieldByName("MANAGER").AsString()),
                         Variant(proc->FieldByName("PHONE").AsString())});
        // Only the first row with service id "1" sets the name; " 1 " matches after trimming,
        // "1.0" does not.
        if (Trim(serviceId) == "1" && Service1Name.empty()) Service1Name = serviceName;
    }
    DS.First();
}

void TEXLProblemScores_2::DSCalcFields(db::TMemDataSet& ds) {
    // 0 picks the rrstrIThresholdExceeded text, any other value rrstrSThresholdExceeded.
    bool information = ds.FieldByName("TYPE_OVERDRW").AsInteger() == 0;
    ds.FieldByName("TYPE_OVERDRW_STR")
        .SetAsString(TranslateAplText(information ? rrstrIThresholdExceeded : rrstrSThresholdExceeded));
}

void TEXLProblemScores_2::EXLRptMainFormatCell(Variant& value, int col, int row, int templRow) {
    // Column 3 is C, the service name on template row 10; every other cell keeps the format set in
    // OnBeforeBuild.
    if (col != 3 || templRow != 10 || Service1Name.empty() || !value.IsString() || value.AsString() != Service1Name)
        return;
    std::string r = std::to_string(row);
    // D and E, then H: the same cells that OnBeforeBuild gave the amount format, now in the built
    // row.
    SetBuiltRangeNumberFormat("D" + r, "E" + r, nfkCost);
    SetBuiltRangeNumberFormat("H" + r, "", nfkCost);
}

} // namespace hub
