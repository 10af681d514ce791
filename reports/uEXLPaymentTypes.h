// TdmEXLPaymentTypes: money of the period's account movements by payment type, top-ups,
// write-offs or both (sheet "PaymentTypes").
#pragma once

#include "Hub_SharedForms/EXLBaseRedoRadeReport.h"

namespace hub {

class TdmEXLPaymentTypes : public TEXLBaseRedoRadeReportDM {
public:
    TdmEXLPaymentTypes(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet = nullptr);

    // What to count: 0 top-ups, 1 write-offs, 2 both.
    int Mark = 2;

    xlsx::TEXLReport EXLRptMain;
    db::TOraStoredProc ospPaymentTypes{this, "ospPaymentTypes"};

    void InitModule() override;
    void RegisterDictionary() override;
    void Prepare() override;
    db::TOraStoredProc* GetspProc() override { return &ospPaymentTypes; }
};

} // namespace hub
