/*
 * Builds the card lock statistics for the period DT1 to DT2. InitModule must run first: it points
 * EXLReport at this sheet, zeroes both counts and registers the count fields as "0" so the
 * template always finds them. Prepare then opens the stored procedure, copies each row into DS
 * with a running number and counts locks and unlocks. When the report builds, OnBeforeBuild writes
 * the counts of the last Prepare into the dictionary for the group footers and the summary.
 */
#include "reports/EXLStatCardLocksRep.h"

#include "outside/rtl/Texts.h"
#include "outside/texts/uResourcePack.h"

namespace hub {

TEXLStatLocksCard::TEXLStatLocksCard(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet)
    : TEXLBaseRedoRadeReportDM("EXLStatLocksCard", schema, session, listDataSet) {
    ospStatCardLocks.SetStoredProcName("xxxx.STAT_PACK.GET_CARD_LOCKS");

    // The order of these fields is the order of the values each AppendRecord in Prepare passes:
    // number, client, date, card number, lock mark.
    auto& f = DS.FieldDefs();
    f.Add("ID", db::TFieldType::ftInteger);
    f.Add("NAME_WHO", db::TFieldType::ftString, 40);
    f.Add("DATEOF", db::TFieldType::ftDateTime);
    f.Add("GRAF_NUM", db::TFieldType::ftString, 10);
    f.Add("LOCKS", db::TFieldType::ftString, 14);

    EXLRptMain.Name = "EXLRptMain";
    EXLRptMain.SetTemplate(kRedoRadeTemplate);
    auto& b = EXLRptMain.Bands();
    b.Add("Title", "A1:F7", xlsx::xlrbtTitle);
    // The client group breaks on NAME_WHO and is closed by GroupFooter1, which carries the
    // per-client counts.
    b.Add("GroupHeader1", "A9:F9", xlsx::xlrbtGroupHeader, 1, "NAME_WHO", "GroupFooter1");
    b.Add("MasterData", "A12:F12", xlsx::xlrbtMasterData);
    b.Add("GroupFooter1", "A13:F13", xlsx::xlrbtGroupFooter, 1);
    b.Add("Summary", "A14:F21", xlsx::xlrbtSummary);
    // Runs at build time, after Prepare, so it replaces the "0" placeholders set in InitModule
    // with the counts of the last run.
    EXLRptMain.OnBeforeBuild = [this](xlsx::TEXLReport&) {
        AddFieldToDict("LockCount", std::to_string(LockCount));
        AddFieldToDict("UnLockCount", std::to_string(UnLockCount));
    };
}

void TEXLStatLocksCard::InitModule() {
    EXLReport = &EXLRptMain;
    TEXLBaseRedoRadeReportDM::InitModule();
    EXLRptMain.SetTemplSheet("CardLocks");
    LockCount = 0;
    UnLockCount = 0;
    AddFieldToDict("LockCount", "0");
    AddFieldToDict("UnLockCount", "0");
}

void TEXLStatLocksCard::RegisterDictionary() {
    TEXLBaseRedoRadeReportDM::RegisterDictionary();
    AddStandardDictionary(DictGroups | 0x8);
    AddFieldToDict("CaptionItog", "");
    // Captions of the counts in the group footers and the summary.
    AddResFieldToDict("LocksCount", TranslateAplText(rrstrLocksCount));
    AddResFieldToDict("UnlocksCount", TranslateAplText(rrstrUnlocksCount));
    AddResFieldToDict("EventsCount", TranslateAplText(rrstrEventsCount));
}

void TEXLStatLocksCard::Prepare() {
    TEXLBaseRedoRadeReportDM::Prepare();
    ResetDS();
    RecordNo = 0;
    // The counts belong to this run only: a module prepared twice must not add them up.
    LockCount = 0;
    UnLockCount = 0;
    db::TOraStoredProc* proc = GetspProc();
    proc->Close();
    proc->ParamByName("STARTDATE").SetAsDateTime(DT1);
    proc->ParamByName("FINISHDATE").SetAsDateTime(DT2);
    proc->Open();
    // On an empty result DS stays empty, both counts stay 0 and RecordNo stays 0.
    if (proc->IsEmpty()) return;
    // The "№" column numbers the rows.
    RecordNo = 1;
    // RecordNo grows after each row, so the rows are numbered 1, 2, 3 and it ends one past the row
    // count.
    for (proc->First(); !proc->Eof(); proc->Next(), ++RecordNo) {
        std::string locks = proc->FieldByName("LOCKS").AsString();
        // Only the exact text "+" counts as a lock; "-", an empty mark or any other text counts as
        // an unlock, so "+", "-", "" give LockCount 1 and UnLockCount 2.
        if (locks == "+")
            ++LockCount;
        else
            ++UnLockCount;
        DS.AppendRecord({Variant(RecordNo), Variant(proc->FieldByName("NAME_WHO").AsString()),
                         Variant::Date(proc->FieldByName("DATEOF").AsDateTime()),
                         Variant(proc->FieldByName("GRAF_NUM").AsString()), Variant(locks)});
    }
    // Rewinds DS so the build reads it from the first record.
    DS.First();
}

} // namespace hub
