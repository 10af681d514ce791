// TEXLCardTrnDay: the service transactions of cards served more often a day than a threshold,
// grouped by day, card and point of service, with prices and sums before and after the discount
// (sheet "CardTrnDay"). In the totals-only mode the sheet is rebuilt before the build into one line
// per card with its sums and its number of services.
#pragma once

#include "Hub_SharedForms/EXLBaseRedoRadeReport.h"

namespace hub {

class TEXLCardTrnDay : public TEXLBaseRedoRadeReportDM {
public:
    TEXLCardTrnDay(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet = nullptr);

    // A card is listed when it was served more than this many times a day.
    int NumTrn = 0;
    // Returns are listed too.
    bool Return = false;
    // The client's name is filled (and its column kept in the totals-only mode).
    bool Client = false;
    // The threshold counts the services of a day at all points together, not per point.
    bool AllTrn = false;
    // Only the clients stored as the window's client selection.
    bool ClientFilter = false;
    // Totals-only mode; set through SetResOnly.
    bool ResOnly = false;

    xlsx::TEXLReport EXLRptMain;
    db::TOraStoredProc ospGetCardTrnDay{this, "ospGetCardTrnDay"};
    // One line per card in the totals-only mode.
    db::TMemDataSet DS_2{this, "DS_2"};

    void InitModule() override;
    void RegisterDictionary() override;
    void Prepare() override;
    db::TOraStoredProc* GetspProc() override { return &ospGetCardTrnDay; }

    // Switches the totals-only mode: the component reads DS_2 and loses its group bands. Runs
    // before Prepare, after the other inputs.
    void SetResOnly(bool value);
    // Collapses DS into DS_2, one line per card.
    void AggregateByCard();

private:
    void EXLRptMainBeforeBuild(xlsx::TEXLReport& sender);
    void EXLRptMainFormatCell(Variant& value, int col, int row, int templRow);
    // Rewrites the template sheet into the one-line-per-card layout.
    void RebuildForTotals(xlsx::TEXLReport& sender);
};

} // namespace hub
