/*
 * Builds a one-figure report. Prepare runs the bonus procedure for the period DT1 to DT2 and
 * stores its RESULT output as the single row of DS, which the template's one master-data row
 * prints. InitModule must run before a build, since it hands EXLRptMain to the base class and
 * picks the sheet.
 */
#include "reports/uEXLBonusInSystem.h"

namespace hub {

TdmEXLBonusInSystem::TdmEXLBonusInSystem(const std::string& schema, db::TOraSession* session,
                                         db::TDataSet* listDataSet)
    : TEXLBaseRedoRadeReportDM("dmEXLBonusInSystem", schema, session, listDataSet) {
    ospGetBonusInSystem.SetStoredProcName("xxxx.STAT_PACK.GET_BONUS_IN_SYSTEM");
    DS.FieldDefs().Add("BONUS", db::TFieldType::ftFloat);

    EXLRptMain.Name = "EXLRptMain";
    EXLRptMain.SetTemplate(kRedoRadeTemplate);
    auto& b = EXLRptMain.Bands();
    b.Add("Title", "A1:E6", xlsx::xlrbtTitle);
    b.Add("MasterData", "A7:E7", xlsx::xlrbtMasterData);
    b.Add("Summary", "A8:E18", xlsx::xlrbtSummary);
    // D7 lies in the master-data row, so the amount format applies to the printed figure.
    EXLRptMain.OnBeforeBuild = [this](xlsx::TEXLReport&) { SetRangeNumberFormat("D7", nfkAmount); };
}

void TdmEXLBonusInSystem::InitModule() {
    EXLReport = &EXLRptMain;
    TEXLBaseRedoRadeReportDM::InitModule();
    EXLRptMain.SetTemplSheet("BonusInSystem");
}

void TdmEXLBonusInSystem::RegisterDictionary() {
    TEXLBaseRedoRadeReportDM::RegisterDictionary();
    AddStandardDictionary(DictGroups | 0x808);
    AddFieldToDict("CaptionItog", "");
}

void TdmEXLBonusInSystem::Prepare() {
    TEXLBaseRedoRadeReportDM::Prepare();
    BeforeFillHeader();
    ResetDS();
    db::TOraStoredProc* proc = GetspProc();
    proc->Close();
    proc->ParamByName("P_START").SetAsDateTime(DT1);
    proc->ParamByName("P_FINISH").SetAsDateTime(DT2);
    // ExecProc, not Open: the figure comes back as an output parameter, not as a result set.
    proc->ExecProc();
    DS.AppendRecord({Variant(proc->ParamByName("RESULT").AsFloat())});
    DS.First();
}

} // namespace hub
