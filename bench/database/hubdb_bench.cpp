// hubdb_bench: calls every report procedure of the processing centre with the parameters the demo
// run uses (the period November 2026, the window's defaults) and prints the time and row count of
// each. Usage: hubdb_bench [DATABASE [USER [REPEATS [NAME...]]]]; NAMEs keep only the procedures
// whose names contain one of them. Without a database it takes $HUB_BENCH_DB,
// else the test-preset database of the build (make the large one with
// "hubdbgen --preset large --out FILE" and pass FILE for the real figures). DATABASE may be a
// postgresql:// URI (a centre loaded with hubdbgen --out): there "cpu ms" is the console's own share
// of the call (libpq and the driver turning rows into the record store), "best ms" the whole call.
#include <algorithm>
#include <ctime>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "outside/db/Driver.h"

namespace {

struct TCase {
    // Split at the first dot into package and procedure; Params are passed by parameter name.
    const char* Routine; // PACKAGE.NAME
    hub::db::TParamValues Params;
};

// kStart and kEnd cover the whole of November to the last second; some cases use fixed dates of
// their own.
const char* kStart = "2026-11-01 00:00:00";
const char* kEnd = "2026-11-30 23:59:59";

std::vector<TCase> Cases()
{
    return {
        {"STAT_PACK.GET_STATE_CARD_COUNT", {{"STARTDATE", kStart}, {"FINISHDATE", kEnd}, {"P_FORMAT_SELECT", 0}}},
        {"STAT_PACK.GET_PROBLEM_BALANCE", {}},
        {"STAT_PACK.GET_TRANZIT_TRN", {{"PDATEOFSTART", kStart}, {"PDATEOFEND", kEnd}, {"P_SHOW_ALIEN_CLIENT", 0}}},
        {"STAT_PACK.GET_TRANZIT_ITOG",
         {{"PDATEOFSTART", kStart}, {"PDATEOFEND", kEnd}, {"P_SHOW_ALIEN_CLIENT", 0}, {"P_SHOW_FILIAL", 0}, {"P_SHOW_SERVICE", 1}}},
        {"STAT_PACK.GET_CARD_INFO_3", {}},
        {"STAT_PACK.GET_BALANCE_NEGATIVE", {}},
        {"STAT_PACK.GET_CARD_IN_BLACK_LIST", {{"P_GROUP", 0}}},
        {"STAT_PACK.GET_CARD_TRN_DAY",
         {{"PNUM_TRN", 0}, {"PRETURN", 0}, {"PDATEOFSTART", kStart}, {"PDATEOFEND", kEnd}, {"P_ALLTRN", 0}, {"P_CLIENT_FILTER", 0}}},
        {"STAT_PACK.GET_DEBT_OF_CLIENTS", {}},
        {"STAT_PACK.GET_CARD_WITHOUT_TRN",
         {{"PDATEOF", "2026-06-13 00:00:00"}, {"P_DISTRIBUTE_DATE", "2026-06-13 00:00:00"}, {"P_GROUP", 0}}},
        {"STAT_PACK.BLACK_LIST_CARD_TERM", {}},
        {"STAT_PACK.BLACK_LIST_FIRM_TERM", {}},
        {"STAT_PACK.BLACK_LIST_EMIT_TERM", {}},
        {"STAT_PACK.GET_TRN_ACCOUNT", {{"P_BEGIN_DATE", kStart}, {"P_END_DATE", kEnd}, {"P_WITH_ACCOUNT_CORRECT", 0}}},
        {"STAT_PACK.GET_FORM", {{"P_ID_QUESTION", 1}, {"P_ID_FORM", 1}}},
        {"STAT_PACK.GET_BONUS_IN_SYSTEM", {{"P_START", kStart}, {"P_FINISH", kEnd}}},
        {"STAT_PACK.GET_LOST_TRN",
         {{"P_SERV_DATE_START", kStart}, {"P_SERV_DATE_END", kEnd}, {"P_DATE_START", kStart}, {"P_DATE_END", kEnd}}},
        {"STAT_PACK.GET_PAYMENT_TYPES", {{"P_DATE_START", kStart}, {"P_DATE_END", kEnd}, {"P_MARK", 2}}},
        {"STAT_PACK.GET_CARD_LOCKS", {{"STARTDATE", kStart}, {"FINISHDATE", kEnd}}},
        {"STAT_PACK.CLIENT_CARD_AMOUNT_ON_DATE", {{"P_DATE", "2026-12-13 12:00:00"}}},
        {"STAT_PACK.EMITENT_CARD_GROUP_BY_STATE", {}},
        {"STAT_PACK.GET_ANSWER", {{"P_ID_QUESTION", 1}, {"P_ID_FORM", 1}}},
        {"STAT_PACK.GET_DEBTOR",
         {{"P_BEGIN_RANGE", -99999999.0}, {"P_END_RANGE", 0.0}, {"P_FP_BALANCES", 0}, {"P_ONLY_INWORK", 0}, {"P_SEPARATE_NOTWORKS", 0}}},
        {"STAT_PACK.GET_BALANCE_ACCOUNT", {}},
        {"STAT_PACK.GET_CLN_MAIL_OR_NOT_TRN",
         {{"P_DATE_OF_START", kStart}, {"P_DATE_OF_END", kEnd}, {"P_ID_QUESTION", 0}, {"P_ID_FORM", 0}, {"P_ANSWER", ""}}},
        {"STAT_PACK.GET_FIRMS_IN_STOP_LIST", {}},
        {"STAT_PACK.GET_TURNOVER_BY_CATEGORY", {{"P_DATE_OF_START", kStart}, {"P_DATE_OF_END", kEnd}}},
        {"STAT_PACK.GET_PROBLEM_BALANCE_2", {}},
        {"STAT_PACK.GET_CLIENTS_CONTRACT",
         {{"P_DATE_OF_START", kStart}, {"P_DATE_OF_END", kEnd}, {"P_ACTION_CARD", 0},
          {"P_DATE_START_ACT_CARD", kStart}, {"P_DATE_END_ACT_CARD", kEnd}}},
        {"STAT_PACK.GET_TRN_CORRECT", {{"P_DATE_OF_START", kStart}, {"P_DATE_OF_END", kEnd}}},
        {"STAT_PACK.GET_TRN_BLNC_MINUS", {{"P_DATE_START", kStart}, {"P_DATE_END", kEnd}}},
        {"STAT_PACK.GET_CARD_WITHOUT_TRN_2",
         {{"P_DATE_OF", "2026-12-13 00:00:00"}, {"P_PERIOD_LENGTH", 6.0}, {"P_PERIOD_MEASUREMENT", "M"},
          {"P_DATE_BEGIN", "2026-05-13 00:00:00"}, {"P_USE_DATE_BEGIN", 1.0}}},
        {"STAT_PACK.GET_ONL_CARD_HISTORY", {{"P_DATE_START", "1899-12-30 00:00:00"}, {"P_DATE_END", "2400-01-01 00:00:00"}}},
        {"STAT_PACK.GET_ONL_TYPES_TURNOVER", {{"P_DATE_START", kStart}, {"P_DATE_END", kEnd}}},
        {"STAT_PACK.GET_SUSPICIOUS_TRANSACTIONS",
         {{"P_DATE_START", kStart}, {"P_DATE_END", kEnd}, {"P_HOURS_SAME_POS", 1}, {"P_HOURS_DIFF_POS", 4}, {"P_QUERY_TYPE", 2}}},
        {"STAT_PACK.GET_FORM_QUESTION", {}},
    };
}

} // namespace

int main(int argc, char** argv)
{
    // The first argument wins, then HUB_BENCH_DB, then the build's HUB_DEFAULT_DB.
    std::string database = argc > 1 ? argv[1] : std::getenv("HUB_BENCH_DB") ? std::getenv("HUB_BENCH_DB") : HUB_DEFAULT_DB;
    std::string user = argc > 2 ? argv[2] : "ADMIN";
    // Clamped to at least one, so a non-numeric REPEATS (atoi gives 0) still makes one call.
    int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
    // Names start at the fifth argument; std::min gives an empty range when fewer arguments are
    // given.
    std::vector<std::string> only(argv + std::min(argc, 4), argv + argc);
    auto wanted = [&](const std::string& name) {
        return only.empty() || std::any_of(only.begin(), only.end(), [&](const std::string& n) {
                   // A substring test: TRN keeps GET_TRANZIT_TRN, GET_CARD_TRN_DAY,
                   // GET_CARD_WITHOUT_TRN and the other names containing it.
                   return name.find(n) != std::string::npos;
               });
    };
    std::printf("database %s, user %s\n", database.c_str(), user.c_str());
    int failures = 0, empty = 0;
    try {
        // A failure to connect ends the run with exit code 1 before any procedure is called.
        auto driver = hub::db::ConnectDriver({"sqlite", database, "HUB", user});
        std::printf("%-40s %10s %12s %12s\n", "procedure", "rows", "best ms", "cpu ms");
        double total = 0, totalCpu = 0;
        for (const auto& c : Cases()) {
            std::string full = c.Routine;
            if (!wanted(full))
                continue;
            size_t dot = full.find('.');
            // The sentinels are always replaced, because repeats is at least one.
            double best = 1e300, bestCpu = 1e300;
            long long rows = -1;
            try {
                // The routine is described once, outside the timed loop, so only the calls are
                // measured.
                const auto& desc = driver->DescribeRoutine("HUB", full.substr(0, dot), full.substr(dot + 1));
                for (int i = 0; i < repeats; ++i) {
                    // Wall time suffers when the machine is busy; the process's CPU time does not.
                    std::clock_t c0 = std::clock();
                    auto t0 = std::chrono::steady_clock::now();
                    auto result = driver->CallRoutine(desc, c.Params);
                    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                    // std::clock counts this process only, so work done in a separate database
                    // server appears in best ms but not in cpu ms.
                    double cpu = 1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
                    best = std::min(best, ms);
                    bestCpu = std::min(bestCpu, cpu);
                    // A call without cursors counts as one row; otherwise the first cursor in the
                    // result's order gives the count, taken from the last repeat.
                    rows = result.Cursors.empty() ? 1 : static_cast<long long>(result.Cursors.begin()->second->RowCount());
                }
                // Undoes whatever the calls changed, so the next procedure sees the same data.
                driver->Rollback();
            } catch (const std::exception& e) {
                std::printf("%-40s FAILED: %s\n", c.Routine, e.what());
                // A failing procedure is left out of the totals and the empty count, and the run
                // goes on with the next one.
                ++failures;
                continue;
            }
            total += best;
            totalCpu += bestCpu;
            if (rows == 0)
                ++empty;
            std::printf("%-40s %10lld %12.1f %12.1f\n", c.Routine, rows, best, bestCpu);
        }
        std::printf("%-40s %10s %12.1f %12.1f\n", "total", "", total, totalCpu);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hubdb_bench: %s\n", e.what());
        return 1;
    }
    if (empty)
        std::printf("%d procedures returned no rows\n", empty);
    // Only failures give exit code 1; procedures that returned no rows are just reported.
    return failures ? 1 : 0;
}
