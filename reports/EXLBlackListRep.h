// TEXLBlackList: black-list record counts by terminal and list type, optionally per emitent
// (sheet "BlackList").
#pragma once

#include "Hub_SharedForms/EXLBaseRedoRadeReport.h"

namespace hub {

class TEXLBlackList : public TEXLBaseRedoRadeReportDM {
public:
    TEXLBlackList(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet = nullptr);

    // One line per emitent under each list type.
    bool DetailEmit = true;

    xlsx::TEXLReport EXLRptMain;
    db::TOraStoredProc ospBlackListCardTerm{this, "ospBlackListCardTerm"};
    db::TOraStoredProc ospBlackListFirmTerm{this, "ospBlackListFirmTerm"};
    db::TOraStoredProc ospBlackListEmitTerm{this, "ospBlackListEmitTerm"};

    void InitModule() override;
    void RegisterDictionary() override;
    void Prepare() override;
    db::TOraStoredProc* GetspProc() override { return &ospBlackListCardTerm; }

private:
    void EXLRptMainBeforeBuild(xlsx::TEXLReport& sender);
    void EXLRptMainAfterBuild(xlsx::TEXLReport& sender);
};

} // namespace hub
