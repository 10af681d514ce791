// TEXLClnMailOrNotTRN: clients without transactions within the period, and clients whose answer to a
// question matches the given answer (any answer when none is given), grouped by the kind of client
// (sheet "ClnMailOrNotTrn").
#pragma once

#include "Hub_SharedForms/EXLBaseRedoRadeReport.h"

namespace hub {

class TEXLClnMailOrNotTRN : public TEXLBaseRedoRadeReportDM {
public:
    TEXLClnMailOrNotTRN(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet = nullptr);

    double IdForm = 0;
    double IdQuestion = 0;
    std::string QuestionText;
    // The answer to match exactly (letter case counts); empty: any answer.
    std::string Answer;

    db::TOraStoredProc ospGetClnMailOrNotTrn{this, "ospGetClnMailOrNotTrn"};
    xlsx::TEXLReport EXLRptMain;

    void InitModule() override;
    void RegisterDictionary() override;
    void Prepare() override;
    db::TOraStoredProc* GetspProc() override { return &ospGetClnMailOrNotTrn; }
};

} // namespace hub
