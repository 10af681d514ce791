// TdmexlFirmsInStopList: the firms in the firms' stop list with their tax numbers, latest contract
// and e-mail (sheet "FirmInStopList").
#pragma once

#include "Hub_SharedForms/EXLBaseRedoRadeReport.h"

namespace hub {

class TdmexlFirmsInStopList : public TEXLBaseRedoRadeReportDM {
public:
    TdmexlFirmsInStopList(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet = nullptr);

    xlsx::TEXLReport exlrepFirmsInStopList;
    db::TOraStoredProc ospFirmsInStopList{this, "ospFirmsInStopList"};

    void InitModule() override;
    void RegisterDictionary() override;
    void Prepare() override;
    db::TOraStoredProc* GetspProc() override { return &ospFirmsInStopList; }
};

} // namespace hub
