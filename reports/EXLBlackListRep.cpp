/*
 * Builds the black-list report from three procedures whose rows share one column set. Prepare runs
 * the procedures in turn and appends their rows to one dataset. The ByTerminal index keeps that
 * dataset sorted by terminal, list type and emitent. The bands group the rows first by terminal
 * and then by list type. When DetailEmit is false, the before-build handler removes the data band
 * from the template and the after-build handler clears a cell on the finished sheet.
 */
#include "reports/EXLBlackListRep.h"

namespace hub {

TEXLBlackList::TEXLBlackList(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet)
    : TEXLBaseRedoRadeReportDM("EXLBlackList", schema, session, listDataSet) {
    ospBlackListCardTerm.SetStoredProcName("xxxx.STAT_PACK.BLACK_LIST_CARD_TERM");
    ospBlackListFirmTerm.SetStoredProcName("xxxx.STAT_PACK.BLACK_LIST_FIRM_TERM");
    ospBlackListEmitTerm.SetStoredProcName("xxxx.STAT_PACK.BLACK_LIST_EMIT_TERM");

    auto& f = DS.FieldDefs();
    f.Add("TYPE_BL", db::TFieldType::ftInteger);
    f.Add("NAME_BL", db::TFieldType::ftString, 100);
    f.Add("NAME_TERMINAL", db::TFieldType::ftString, 200);
    f.Add("ID_EMITENT", db::TFieldType::ftFloat);
    f.Add("AMOUNT", db::TFieldType::ftFloat);
    DS.IndexDefs().Add("ByTerminal", "NAME_TERMINAL;TYPE_BL;ID_EMITENT");
    // The index is set once here and stays through every Prepare. Rows from the three procedures
    // therefore interleave by terminal rather than following the order of their source.
    DS.SetIndexName("ByTerminal");

    EXLRptMain.Name = "EXLRptMain";
    EXLRptMain.SetTemplate(kRedoRadeTemplate);
    auto& b = EXLRptMain.Bands();
    b.Add("Title", "A1:H7", xlsx::xlrbtTitle);
    b.Add("MasterData", "A13:H13", xlsx::xlrbtMasterData);
    b.Add("Summary", "A16:H26", xlsx::xlrbtSummary);
    b.Add("GroupFooter2", "A14:H14", xlsx::xlrbtGroupFooter, 2);
    b.Add("GroupHeader1", "A9:H9", xlsx::xlrbtGroupHeader, 1, "NAME_TERMINAL");
    b.Add("GroupHeader2", "A11:H11", xlsx::xlrbtGroupHeader, 2, "TYPE_BL", "GroupFooter2");
    EXLRptMain.OnBeforeBuild = [this](xlsx::TEXLReport& sender) { EXLRptMainBeforeBuild(sender); };
    EXLRptMain.OnAfterBuild = [this](xlsx::TEXLReport& sender, int, int) { EXLRptMainAfterBuild(sender); };
}

void TEXLBlackList::InitModule() {
    EXLReport = &EXLRptMain;
    TEXLBaseRedoRadeReportDM::InitModule();
    EXLRptMain.SetTemplSheet("BlackList");
}

void TEXLBlackList::RegisterDictionary() {
    TEXLBaseRedoRadeReportDM::RegisterDictionary();
    AddStandardDictionary(DictGroups | 0x802);
}

void TEXLBlackList::Prepare() {
    // The flags go before the inherited step, which writes the lines they choose.
    SetFlags({0, 3, 4});
    TEXLBaseRedoRadeReportDM::Prepare();
    BeforeFillHeader();
    ResetDS();
    // No parameters are set on these procedures. Each one is closed and reopened, so every Prepare
    // fetches fresh rows, and the earlier ResetDS keeps a previous run's rows from piling up.
    for (db::TOraStoredProc* proc : {&ospBlackListCardTerm, &ospBlackListFirmTerm, &ospBlackListEmitTerm}) {
        proc->Close();
        proc->Open();
        for (proc->First(); !proc->Eof(); proc->Next())
            DS.AppendRecord({Variant(proc->FieldByName("TYPE_BL").AsInteger()),
                             Variant(proc->FieldByName("NAME_BL").AsString()),
                             Variant(proc->FieldByName("NAME_TERMINAL").AsString()),
                             Variant(proc->FieldByName("ID_EMITENT").AsFloat()),
                             Variant(proc->FieldByName("AMOUNT").AsFloat())});
    }
    DS.First();
}

void TEXLBlackList::EXLRptMainBeforeBuild(xlsx::TEXLReport& sender) {
    // Without the emitent detail the data band (band 3 from the top) is left out.
    if (!DetailEmit) sender.Bands().Delete(3);
}

void TEXLBlackList::EXLRptMainAfterBuild(xlsx::TEXLReport& sender) {
    if (DetailEmit) return;
    // This works on the built sheet, which exists only after the build. When there is no result
    // sheet, nothing is done. F7 loses its border style and its formula.
    if (auto* sheet = sender.ResultSheet()) {
        auto cell = sheet->Range("F7");
        cell.Select();
        cell.SetBorderLineStyle(-4142);
        cell.SetFormula("");
    }
}

} // namespace hub
