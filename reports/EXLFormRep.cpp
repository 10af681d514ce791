/*
 * Builds the answer-distribution sheet. Prepare passes the question and form ids to the procedure
 * and copies each answer with its share and count into DS. With ShowExcelChart set, the build
 * records from the summary's column H where the answers end and where the chart goes. After the
 * build it runs a workbook macro with the ranges from ChartReferences and the chart's top.
 * LastDataRow and ChartTop are reset when each build starts, so a second build does not reuse the
 * first one's rows.
 */
#include "reports/EXLFormRep.h"

#include "outside/xlsx/Workbook.h"

namespace hub {

TEXLForm::TEXLForm(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet)
    : TEXLBaseRedoRadeReportDM("EXLForm", schema, session, listDataSet) {
    ospGET_FORM.SetStoredProcName("xxxx.STAT_PACK.GET_FORM");

    auto& f = DS.FieldDefs();
    f.Add("answer_desc", db::TFieldType::ftString, 255);
    f.Add("percent", db::TFieldType::ftFloat);
    f.Add("amount", db::TFieldType::ftFloat);

    EXLRptMain.Name = "EXLRptMain";
    EXLRptMain.SetTemplate(kRedoRadeTemplate);
    auto& b = EXLRptMain.Bands();
    b.Add("Title", "A1:I8", xlsx::xlrbtTitle);
    b.Add("MasterData", "A9:I9", xlsx::xlrbtMasterData);
    b.Add("Summary", "A10:I22", xlsx::xlrbtSummary);

    EXLRptMain.OnBeforeBuild = [this](xlsx::TEXLReport&) {
        AddFieldToDict("question_desc", QuestionText);
        LastDataRow.clear();
        ChartTop = 0;
    };
    // The summary's anchors in column H tell where the answers end and where the chart goes.
    EXLRptMain.OnSetCellValue = [this](xlsx::TEXLReport&, Variant&, xlsx::TWorksheet& sheet, xlsx::TEXLReportBand& band,
                                       int col, int row, int templRow) {
        if (!ShowExcelChart || col != 8 || !SameText(band.Name(), "Summary")) return;
        // Template row 10 is the summary's first row, so the row above it holds the last answer:
        // answers in rows 9 to 13 put the summary at 14, and LastDataRow becomes "13".
        if (templRow == 10)
            LastDataRow = std::to_string(row - 1);
        else if (templRow == 13)
            ChartTop = static_cast<int>(sheet.Range("A" + std::to_string(row - 1)).Top());
    };
    EXLRptMain.OnAfterBuild = [this](xlsx::TEXLReport& r, int, int) {
        if (!ShowExcelChart) return;
        auto refs = ChartReferences(xlsx::TXlsxApplication::Version(), LastDataRow);
        std::vector<Variant> args = {Variant(refs[0]), Variant(refs[1]), Variant(refs[2]), Variant(std::string()),
                                     Variant(ChartTop)};
        r.ResultSheet()->Workbook().Run("RedoRadeHubRep.xlsx!DiagrammFormQuestion", args);
    };
}

std::vector<std::string> TEXLForm::ChartReferences(const std::string& version, const std::string& lastDataRow) {
    std::string v = Trim(version);
    // True only when the trimmed text starts with "12": "12.0" gives A1 references, while "14.0"
    // and "" give R1C1.
    bool a1 = !v.empty() && (v.size() < 2 || v[1] != '.') && v.substr(0, 2) == "12";
    // The first reference is in A1 form whatever the version.
    std::vector<std::string> refs = {"=Form!$F$9:$F$" + lastDataRow};
    if (a1) {
        refs.push_back("=Form!$F$9:$F$" + lastDataRow);
        refs.push_back("=Form!$E$9:$E$" + lastDataRow);
    } else {
        // R9C6 is F9 and C5 is column E, so both branches name the same cells.
        refs.push_back("=Form!R9C6:R" + lastDataRow + "C6");
        refs.push_back("=Form!R9C5:R" + lastDataRow + "C5");
    }
    return refs;
}

void TEXLForm::InitModule() {
    EXLReport = &EXLRptMain;
    TEXLBaseRedoRadeReportDM::InitModule();
    EXLRptMain.SetTemplSheet("Form");
}

void TEXLForm::RegisterDictionary() {
    TEXLBaseRedoRadeReportDM::RegisterDictionary();
    AddStandardDictionary(DictGroups | 0x4C02);
    AddFieldToDict("question_desc", "");
}

void TEXLForm::Prepare() {
    TEXLBaseRedoRadeReportDM::Prepare();
    ResetDS();
    db::TOraStoredProc* proc = GetspProc();
    proc->Close();
    proc->ParamByName("P_ID_QUESTION").SetAsFloat(IdQuestion);
    proc->ParamByName("P_ID_FORM").SetAsFloat(IdForm);
    proc->Open();
    for (proc->First(); !proc->Eof(); proc->Next())
        DS.AppendRecord({Variant(proc->FieldByName("answer").AsString()), Variant(proc->FieldByName("percent").AsFloat()),
                         Variant(proc->FieldByName("amount").AsFloat())});
    DS.First();
}

} // namespace hub
