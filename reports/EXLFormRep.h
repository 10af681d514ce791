// TEXLForm: the distribution of the answers to one question of a questionnaire (sheet "Form"),
// optionally with a chart of the shares drawn under the table.
#pragma once

#include "Hub_SharedForms/EXLBaseRedoRadeReport.h"

namespace hub {

class TEXLForm : public TEXLBaseRedoRadeReportDM {
public:
    TEXLForm(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet = nullptr);

    // The question chosen in the question dialog.
    double IdForm = 0;
    double IdQuestion = 0;
    std::string QuestionText;
    bool ShowExcelChart = true;

    // Found while the summary is written: the output row of the last answer and the chart's top in
    // points.
    std::string LastDataRow;
    int ChartTop = 0;

    xlsx::TEXLReport EXLRptMain;
    db::TOraStoredProc ospGET_FORM{this, "ospGET_FORM"};

    void InitModule() override;
    void RegisterDictionary() override;
    void Prepare() override;
    db::TOraStoredProc* GetspProc() override { return &ospGET_FORM; }

    // The three range arguments of the chart macro for a spreadsheet version text: A1 references for
    // version 12, otherwise the second and third in R1C1 form.
    static std::vector<std::string> ChartReferences(const std::string& version, const std::string& lastDataRow);
};

} // namespace hub
