#include "Hub_SharedForms/EXLBaseRedoRadeReport.h"

namespace hub {

void TEXLBaseRedoRadeReportDM::InitModule() {
    Service1Name.clear();
    TEXLBasePDComReport_HubDM::InitModule();
    EXLReport->SetDataSet(&DS);
    SetTemplateName(kRedoRadeTemplate);
    AddFieldToDict("DateCaption", "");
    // The fields the report declared exist from the start, as design-time fields do: format
    // entries of the header look their sources up before the first run.
    if (DS.FieldDefs().Count() > 0 && !DS.Active()) DS.CreateDataSet();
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
