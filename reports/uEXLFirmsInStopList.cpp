/*
 * Fills DS with the firms the stored procedure returns, one row per cursor row, for the title,
 * data-row (A8:I8) and summary bands of the FirmInStopList sheet.
 */
#include "reports/uEXLFirmsInStopList.h"

#include "outside/rtl/SysUtils.h"

namespace hub {

TdmexlFirmsInStopList::TdmexlFirmsInStopList(const std::string& schema, db::TOraSession* session,
                                             db::TDataSet* listDataSet)
    : TEXLBaseRedoRadeReportDM("dmexlFirmsInStopList", schema, session, listDataSet) {
    ospFirmsInStopList.SetStoredProcName("xxxx.STAT_PACK.GET_FIRMS_IN_STOP_LIST");

    auto& f = DS.FieldDefs();
    // The field order must match the positional values appended in Prepare.
    f.Add("ID_FIRMY", db::TFieldType::ftFloat);
    f.Add("NAME", db::TFieldType::ftString, 40);
    f.Add("INN", db::TFieldType::ftString, 30);
    f.Add("KPP", db::TFieldType::ftString, 20);
    f.Add("DOGOVOR", db::TFieldType::ftString, 40);
    f.Add("E_MAIL", db::TFieldType::ftString, 100);

    exlrepFirmsInStopList.Name = "exlrepFirmsInStopList";
    exlrepFirmsInStopList.SetTemplate(kRedoRadeTemplate);
    auto& b = exlrepFirmsInStopList.Bands();
    b.Add("Title", "A1:I5", xlsx::xlrbtTitle);
    b.Add("MasterData", "A8:I8", xlsx::xlrbtMasterData);
    b.Add("Summary", "A10:I14", xlsx::xlrbtSummary);
}

void TdmexlFirmsInStopList::InitModule() {
    EXLReport = &exlrepFirmsInStopList;
    TEXLBaseRedoRadeReportDM::InitModule();
    exlrepFirmsInStopList.SetTemplSheet("FirmInStopList");
}

void TdmexlFirmsInStopList::RegisterDictionary() {
    TEXLBaseRedoRadeReportDM::RegisterDictionary();
    AddStandardDictionary(DictGroups | 0x2406);
}

void TdmexlFirmsInStopList::Prepare() {
    TEXLBaseRedoRadeReportDM::Prepare();
    ResetDS();
    db::TOraStoredProc* proc = GetspProc();
    proc->Close();
    // The cursor is reopened on each run so a second run reads fresh rows; the procedure takes no
    // parameters.
    proc->Open();
    // Every column comes as text; the firm's key is kept as a number (a text that is none: no key).
    for (proc->First(); !proc->Eof(); proc->Next()) {
        double id = 0;
        // Trim lets spaces surround the digits. A text that does not parse, an empty one included,
        // gives a null key rather than 0.
        bool hasId = TryStrToFloat(Trim(proc->FieldByName("ID_FIRMY").AsString()), id);
        DS.AppendRecord({hasId ? Variant(id) : Variant::Null(),
                         Variant(proc->FieldByName("NAME").AsString()), Variant(proc->FieldByName("INN").AsString()),
                         Variant(proc->FieldByName("KPP").AsString()), Variant(proc->FieldByName("DOGOVOR").AsString()),
                         Variant(proc->FieldByName("E_MAIL").AsString())});
    }
    // DS is rewound so the build starts at the first firm.
    DS.First();
}

} // namespace hub
