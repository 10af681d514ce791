// TEXLBaseRedoRadeReportDM: the base of every statistical report of the processing centre: the
// in-memory dataset DS the template reads, the common template workbook, and the two counters the
// reports share.
#pragma once

#include <string>

#include "Hub_SharedForms/EXLBasePDComReport_Hub.h"
#include "outside/db/MemDataSet.h"

namespace hub {

// The template workbook of the statistical reports.
inline constexpr const char* kRedoRadeTemplate = "RedoRadeHubRep.xlsx";

class TEXLBaseRedoRadeReportDM : public TEXLBasePDComReport_HubDM {
public:
    // The report's rows; each report declares its fields.
    db::TMemDataSet DS{this, "DS"};
    // Name of the money service (key 1) of the first row that carries it; its figures get the
    // cost format.
    std::string Service1Name;
    int32_t RecordNo = 0;

    std::unique_ptr<TDBItem> CreateItem(db::TDataSet* master, db::TDataSet* listDataSet) override;

protected:
    TEXLBaseRedoRadeReportDM(const std::string& name, const std::string& schema, db::TOraSession* session,
                             db::TDataSet* listDataSet = nullptr)
        : TEXLBasePDComReport_HubDM(name, listDataSet, schema, session) {}
    void InitModule() override;
    // Empties DS for a new run (creating it on first use) with the fields the report declared.
    void ResetDS();
    // Remembers the service name of the first row of service 1.
    void NoteService1(double serviceId, const std::string& serviceName);
};

} // namespace hub
