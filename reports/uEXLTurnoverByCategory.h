// TEXLTurnoverByCategory: the turnover of every point of service and goods category, one block of
// four columns (price with discount, mass, quantity, sum with discount) per service laid side by side,
// and the row's total (sheet "TurnoverByCategory"). How many services there are is known only once
// the rows are read, so the dataset's fields and the sheet's column blocks are made at run time.
#pragma once

#include <vector>

#include "Hub_SharedForms/EXLBaseRedoRadeReport.h"

namespace hub {

class TEXLTurnoverByCategory : public TEXLBaseRedoRadeReportDM {
public:
    TEXLTurnoverByCategory(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet = nullptr);

    db::TOraStoredProc ospTurnOverByCategory{this, "ospTurnOverByCategory"};
    xlsx::TEXLReport EXLRptMain;

    void InitModule() override;
    void RegisterDictionary() override;
    void Prepare() override;
    db::TOraStoredProc* GetspProc() override { return &ospTurnOverByCategory; }

    // The fields in front of the service blocks, and the fields of one service block.
    static constexpr int kFixedFields = 5;
    static constexpr int kServiceFields = 5;
    // The sheet's columns: three in front of the blocks, four a service, two after them.
    static constexpr int kColumnsPerService = 4;
    // The last column of the sheet with n services (A = 1).
    static int LastColumn(int services) { return kColumnsPerService * services + 5; }
    // The services of the last run, in order of first appearance.
    const std::vector<int64_t>& ServiceIds() const { return serviceIds_; }

private:
    void EXLRptMainBeforeBuild(xlsx::TEXLReport& sender);
    // Builds DS's fields from the services of the cursor; refuses more services than a sheet holds.
    void CreateServiceFields(db::TOraStoredProc& proc);
    void AddServiceRows(db::TOraStoredProc& proc);

    std::vector<int64_t> serviceIds_;
};

} // namespace hub
