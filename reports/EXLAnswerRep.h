// TEXLAnswer: every respondent's answer to one question of a questionnaire (sheet "Answer"), ordered
// by client number, client name or answer.
#pragma once

#include "Hub_SharedForms/EXLBaseRedoRadeReport.h"

namespace hub {

class TEXLAnswer : public TEXLBaseRedoRadeReportDM {
public:
    TEXLAnswer(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet = nullptr);

    double IdForm = 0;
    double IdQuestion = 0;
    std::string QuestionText;
    // 0 by client number, 1 by client name, 2 by answer; anything else keeps the procedure's order.
    int Order = 0;

    db::TOraStoredProc ospGET_ANSWER{this, "ospGET_ANSWER"};
    xlsx::TEXLReport EXLRptMain;

    void InitModule() override;
    void RegisterDictionary() override;
    void Prepare() override;
    db::TOraStoredProc* GetspProc() override { return &ospGET_ANSWER; }
};

} // namespace hub
