#include "Hub_SharedForms/EXLBaseRedoRadeReport.h"

namespace hub {

void TEXLBaseRedoRadeReportDM::InitModule() {
    Service1Name.clear();
    TEXLBasePDComReport_HubDM::InitModule();
    EXLReport->SetDataSet(&DS);
    SetTemplateName(kRedoRadeTemplate);
    AddFieldToDict("DateCaption", "");
}

std::unique_ptr<TDBItem> TEXLBaseRedoRadeReportDM::CreateItem(db::TDataSet*, db::TDataSet*) { return nullptr; }

void TEXLBaseRedoRadeReportDM::ResetDS() {
    if (DS.Active())
        DS.EmptyDataSet();
    else
        DS.CreateDataSet();
}

void TEXLBaseRedoRadeReportDM::NoteService1(double serviceId, const std::string& serviceName) {
    if (serviceId == 1 && Service1Name.empty()) Service1Name = serviceName;
}

} // namespace hub
