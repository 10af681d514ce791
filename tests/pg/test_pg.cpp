// The processing centre on a PostgreSQL server (a throwaway cluster started by with_pg_cluster.sh):
// every report comes out byte for byte as on the embedded database, and a server that is down,
// refuses the login, lacks the schema or a routine, times out or drops the connection gives a clear
// message and no workbook.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "outside/db/OraComponents.h"
#include "outside/db/PgDriver.h"
#include "outside/rtl/SysUtils.h"

namespace fs = std::filesystem;
using namespace hub;

namespace {

struct TResult {
    int Status = -1;
    std::string Output;
};

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string Env(const char* name) {
    const char* v = getenv(name);
    return v ? v : "";
}

TResult Shell(const std::string& cmd) {
    TResult result;
    FILE* pipe = popen((cmd + " 2>&1").c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) result.Output.append(buf, n);
    int rc = pclose(pipe);
    result.Status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return result;
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Files(const fs::path& dir) {
    std::vector<std::string> names;
    if (fs::exists(dir))
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A URI of the test cluster for a database, with more query parameters.
std::string Uri(const std::string& database, const std::string& extra = "") {
    return "postgresql:///" + database + "?host=" + Env("HUB_PG_SOCKET") + (extra.empty() ? "" : "&" + extra);
}

class PgServer : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = fs::temp_directory_path() / ("hubpg-" + std::to_string(getpid()));
        fs::create_directories(folder_);
        fs::copy_file(HUB_TEST_DB, folder_ / "hub.sqlite", fs::copy_options::overwrite_existing);
    }
    static void TearDownTestSuite() { fs::remove_all(folder_); }

    void SetUp() override {
        if (Env("HUB_PG_SOCKET").empty()) GTEST_SKIP() << "runs inside with_pg_cluster.sh";
    }

    // The console host on a database with a frozen clock, so that the report time in the headers
    // is the same on both databases.
    static TResult Console(const std::string& db, const std::vector<std::string>& args) {
        std::string cmd = "faketime -f '2026-12-01 09:30:00' " + Quote(HUB_CONSOLE) + " --db " + Quote(db);
        for (const std::string& a : args) cmd += " " + Quote(a);
        return Shell(cmd);
    }

    static fs::path folder_;
};
fs::path PgServer::folder_;

struct TDiffCase {
    const char* Name;
    std::vector<std::string> Args; // after "run"; --folder is added
};

// Every implemented report for both users over the data's year, and several parameter sets of the
// transit, debtors, cards-served-many-times, payment types and not-served-cards reports.
const std::vector<TDiffCase> kDiffCases = {
    {"all_admin_year", {"--user", "ADMIN", "run", "--report", "implemented", "--from", "2025-12-01", "--to", "2026-11-30",
                        "--question", "10=1:1", "--question", "17=2:1", "--question", "20=1:1"}},
    {"all_operator_november", {"--user", "OPERATOR", "run", "--report", "implemented", "--from", "2026-11-01", "--to",
                               "2026-11-30", "--question", "10=2:1", "--question", "17=1:2", "--question", "20=3:1"}},
    {"transit_alien_filial", {"--user", "ADMIN", "run", "--report", "2", "--set", "chkShowAlienClient=1", "--set",
                              "chkShowFilial=1", "--set", "CheckBoxTotalEmit=1", "--from", "2026-09-01", "--to",
                              "2026-11-30"}},
    {"transit_totals_operator", {"--user", "OPERATOR", "run", "--report", "2", "--set", "chkShowOnlyItog=1", "--from",
                                 "2025-12-01", "--to", "2026-11-30"}},
    {"debtors_by_client", {"--user", "ADMIN", "run", "--report", "3", "--set", "RadioGroupDebtor=1", "--set",
                           "chbDebtorsShowManager=1", "--set", "chbDebtorsGroupByClient=0"}},
    {"debtors_operator", {"--user", "OPERATOR", "run", "--report", "3", "--set", "RadioGroupDebtor=1"}},
    {"debtors2_groups_fixed_price", {"--user", "ADMIN", "run", "--report", "18", "--set", "chkBalancesFP=1", "--set",
                                     "nedEndRange=5000", "--set", "chkGroupCln=1", "--pick", "ClientGroupList=1,6"}},
    {"debtors2_sorted_in_work", {"--user", "ADMIN", "run", "--report", "18", "--set", "chbDebitors2SortByClientName=1",
                                 "--set", "chbDebitors2NoShowNotWorkingClients=1", "--set", "nedBeginRange=10"}},
    {"card_day_threshold", {"--user", "ADMIN", "run", "--report", "5", "--set", "EditNumTrn=1", "--set", "chbAllTrn=1",
                            "--set", "CheckBoxReturn=1", "--set", "CheckBoxClient=1", "--from", "2026-10-01", "--to",
                            "2026-11-30"}},
    {"card_day_totals_operator", {"--user", "OPERATOR", "run", "--report", "5", "--set", "EditNumTrn=2", "--set",
                                  "CheckBoxResOnly=1", "--from", "2026-06-01", "--to", "2026-11-30"}},
    {"payment_types", {"--user", "ADMIN", "run", "--report", "13", "--set", "rgMark=0", "--from", "2026-01-01", "--to",
                       "2026-06-30"}},
    {"cards_formatted", {"--user", "ADMIN", "run", "--report", "0", "--set", "chbFormatSelect=1", "--from", "2026-03-01",
                         "--to", "2026-08-31"}},
    {"cards_operator", {"--user", "OPERATOR", "run", "--report", "0,4,14", "--set", "CheckBoxGroup=1", "--from",
                        "2026-01-01", "--to", "2026-06-30"}},
    {"black_list_by_group", {"--user", "ADMIN", "run", "--report", "4", "--set", "CheckBoxGroup=1"}},
    {"serviced_late_inn", {"--user", "ADMIN", "run", "--report", "12", "--set", "CheckBoxINN=1", "--set",
                           "ScrollDateTime2=2026-10-01..2026-11-30", "--from", "2026-09-15", "--to", "2026-11-30"}},
    {"serviced_late_operator", {"--user", "OPERATOR", "run", "--report", "12", "--set",
                                "ScrollDateTime2=2026-11-01..2026-11-30", "--from", "2026-11-01", "--to", "2026-11-30"}},
    {"accounts_with_corrections", {"--user", "OPERATOR", "run", "--report", "9,13", "--set", "chkWithAccountCorrect=1",
                                   "--set", "rgMark=1", "--from", "2026-02-01", "--to", "2026-04-30"}},
    {"answers_by_answer", {"--user", "ADMIN", "run", "--report", "17", "--set", "rgOrder=2", "--question", "17=1:1"}},
    {"cards_on_date", {"--user", "ADMIN", "run", "--report", "15,16", "--set", "dtsOnDate=2026-05-17 12:00:00"}},
    {"not_served_cards", {"--user", "OPERATOR", "run", "--report", "7", "--set", "dtsDateNotService=2026-10-15",
                          "--set", "dtpDistributedDate=2026-08-01", "--set", "CheckBoxGroupClient=1"}},
};

class PgDifferential : public PgServer, public testing::WithParamInterface<TDiffCase> {};

TEST_P(PgDifferential, SavesTheSameWorkbooksAsTheEmbeddedDatabase) {
    const TDiffCase& c = GetParam();
    fs::path onSqlite = folder_ / c.Name / "sqlite", onServer = folder_ / c.Name / "server";
    std::vector<std::string> a = c.Args, b = c.Args;
    a.insert(a.end(), {"--folder", onSqlite.string()});
    b.insert(b.end(), {"--folder", onServer.string()});
    TResult lite = Console((folder_ / "hub.sqlite").string(), a);
    if (lite.Output.find("не реализован") != std::string::npos)
        GTEST_SKIP() << "a report of this case has no module yet:\n" << lite.Output;
    TResult server = Console(Env("HUB_PG_URI"), b);
    EXPECT_EQ(server.Status, lite.Status) << "SQLite:\n" << lite.Output << "\nPostgreSQL:\n" << server.Output;
    ASSERT_FALSE(Files(onSqlite).empty()) << lite.Output;
    ASSERT_EQ(Files(onServer), Files(onSqlite)) << "SQLite:\n" << lite.Output << "\nPostgreSQL:\n" << server.Output;
    for (const std::string& name : Files(onSqlite))
        EXPECT_TRUE(ReadFile(onSqlite / name) == ReadFile(onServer / name)) << name << " differs";
}

INSTANTIATE_TEST_SUITE_P(Reports, PgDifferential, testing::ValuesIn(kDiffCases),
                         [](const testing::TestParamInfo<TDiffCase>& info) { return std::string(info.param.Name); });

// Runs SQL on a database of the cluster as its owner (the tests' own changes to the broken database).
void AsOwner(const std::string& database, const std::string& sql) {
    TResult r = Shell(Quote(Env("HUB_PG_BINDIR") + "/psql") + " -X -q -v ON_ERROR_STOP=1 -h " +
                      Quote(Env("HUB_PG_SOCKET")) + " -U postgres -d " + Quote(database) + " -c " + Quote(sql));
    ASSERT_EQ(r.Status, 0) << sql << "\n" << r.Output;
}

struct TBadCase {
    const char* Name;
    std::string Database;
    std::vector<std::string> Args;
    std::vector<std::string> Expected;  // texts the output must hold
    std::string Secret;                 // a text it must not hold
};

TEST_F(PgServer, BadServersAndDatabasesGetAClearMessageAndNoWorkbook) {
    // The broken database has the schema and no rows; one routine is gone, one takes too long.
    AsOwner("hubbroken", "DROP FUNCTION stat_pack.get_debt_of_clients()");
    AsOwner("hubbroken", "CREATE OR REPLACE FUNCTION stat_pack.get_firms_in_stop_list() RETURNS TABLE (ID_FIRMY text, "
                         "NAME text, INN text, KPP text, DOGOVOR text, E_MAIL text) LANGUAGE sql AS "
                         "$$ SELECT NULL::text, NULL::text, NULL::text, NULL::text, NULL::text, NULL::text "
                         "FROM pg_sleep(3) $$");
    std::string socket = Env("HUB_PG_SOCKET");
    const std::vector<TBadCase> cases = {
        {"server down", "postgresql:///hubtest?host=/nonexistent/socket", {"open"},
         {"/nonexistent/socket", "cannot connect"}, ""},
        {"wrong password", Uri("hubtest", "user=pwuser&password=wrong-password"), {"open"},
         {"pwuser", "password authentication failed"}, "wrong-password"},
        {"no schema", Uri("hubempty", "user=admin"), {"open"}, {"hubempty", "HUB", "hubdbgen --schema-only"}, ""},
        {"login refused", Uri("hubtest", "user=stranger"), {"open"}, {"STRANGER"}, ""},
        {"routine missing", Uri("hubbroken", "user=admin"), {"run", "--report", "6"},
         {"GET_DEBT_OF_CLIENTS", "hubbroken", "42883"}, ""},
        {"statement timeout", Uri("hubbroken", "user=admin&options=-c%20statement_timeout%3D500"),
         {"run", "--report", "21"}, {"GET_FIRMS_IN_STOP_LIST", "57014", "hubbroken"}, ""},
    };
    for (const TBadCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::path out = folder_ / "bad" / c.Name;
        std::vector<std::string> args = c.Args;
        args.insert(args.begin(), {"--lang", "en"});
        if (c.Args[0] == "run") args.insert(args.end(), {"--folder", out.string()});
        TResult r = Console(c.Database, args);
        EXPECT_NE(r.Status, 0) << r.Output;
        for (const std::string& text : c.Expected) {
            EXPECT_NE(r.Output.find(text), std::string::npos) << text << "\n" << r.Output;
        }
        if (!c.Secret.empty()) {
            EXPECT_EQ(r.Output.find(c.Secret), std::string::npos) << r.Output;
        }
        EXPECT_TRUE(Files(out).empty()) << r.Output;
    }
}

TEST_F(PgServer, AServerStoppedInTheMiddleOfAReportLeavesNoWorkbook) {
    AsOwner("hubbroken", "CREATE OR REPLACE FUNCTION stat_pack.get_payment_types(P_DATE_START timestamp, "
                         "P_DATE_END timestamp, P_MARK bigint) RETURNS TABLE (PAYMENT_TYPE text, SUMPRICE double "
                         "precision) LANGUAGE sql AS $$ SELECT 'x'::text, 1::double precision FROM pg_sleep(4) $$");
    fs::path out = folder_ / "stopped";
    TResult r;
    std::thread run([&] {
        r = Console(Uri("hubbroken", "user=admin"), {"--lang", "en", "run", "--report", "13", "--folder", out.string()});
    });
    // Stopped once the report's routine is running on the server.
    std::string psql = Quote(Env("HUB_PG_BINDIR") + "/psql") + " -X -A -t -h " + Quote(Env("HUB_PG_SOCKET")) +
                       " -U postgres -d postgres -c " +
                       Quote("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'hubconsole' "
                             "AND state = 'active' AND datname = 'hubbroken' AND now() - query_start > interval '1 second'");
    for (int i = 0; i < 100 && Shell(psql).Output.find('1') != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string ctl = Env("HUB_PG_OWNER") + " " + Quote(Env("HUB_PG_BINDIR") + "/pg_ctl") + " -D " +
                      Quote(Env("HUB_PG_DATA")) + " -w -m fast";
    TResult stop = Shell(ctl + " stop");
    run.join();
    TResult start = Shell(ctl + " -l " + Quote(Env("HUB_PG_DATA") + "/../server2.log") + " -o " +
                          Quote("-c listen_addresses='' -c unix_socket_directories='" + Env("HUB_PG_SOCKET") + "'") +
                          " start");
    ASSERT_EQ(stop.Status, 0) << stop.Output;
    ASSERT_EQ(start.Status, 0) << start.Output;
    EXPECT_NE(r.Status, 0) << r.Output;
    EXPECT_NE(r.Output.find("HUB.STAT_PACK.GET_PAYMENT_TYPES"), std::string::npos) << r.Output;
    EXPECT_NE(r.Output.find("hubbroken\" was lost"), std::string::npos) << r.Output;
    EXPECT_TRUE(Files(out).empty()) << r.Output;
}

TEST_F(PgServer, ValuesThatLookLikeSqlStayValues) {
    // A selection key and a list name that look like SQL are stored and read back as they are.
    auto session = db::OpenSession({"postgresql", Uri("hubtest"), "HUB", "ADMIN"});
    const std::string evil = "x'); DROP TABLE hub.clients; --";
    db::TOraQuery q;
    q.SetSession(session.get());
    q.SetSQL("SELECT HUB.TEMP_SELECT_PACK.GET_RCHECK(:G, :N, :R) AS T, :R AS ECHO FROM DUAL");
    q.ParamByName("G").SetAsString(evil);
    q.ParamByName("N").SetAsString(evil);
    q.ParamByName("R").SetAsString(evil);
    q.Open();
    EXPECT_EQ(q.FieldByName("T").AsString(), " ");
    EXPECT_EQ(q.FieldByName("ECHO").AsString(), evil);
    session->Rollback();
    TResult r = Console(Env("HUB_PG_URI"), {"--user", "ADMIN", "run", "--report", "18", "--set",
                                            "nedBeginRange=1); DROP TABLE hub.clients; --", "--folder",
                                            (folder_ / "evil").string()});
    EXPECT_NE(r.Status, 0) << r.Output;
    auto check = db::OpenSession({"postgresql", Uri("hubtest"), "HUB", "ADMIN"});
    db::TOraQuery count;
    count.SetSession(check.get());
    count.SetSQL("SELECT COUNT(*) AS N FROM CLIENTS");
    count.Open();
    EXPECT_EQ(count.FieldByName("N").AsInteger(), 300);
}

TEST(PgDisplayName, CutsThePasswordOutOfTheUri) {
    struct {
        const char* Uri;
        const char* Shown;
    } cases[] = {
        {"postgresql://hub:secret@db.example/centre", "postgresql://hub@db.example/centre"},
        {"postgresql:///centre?host=/run/pg&password=secret&user=hub", "postgresql:///centre?host=/run/pg&user=hub"},
        {"postgresql://hub@db/centre?password=secret", "postgresql://hub@db/centre"},
        {"postgres://db/centre", "postgres://db/centre"},
    };
    for (const auto& c : cases) EXPECT_EQ(db::PgDisplayName(c.Uri), c.Shown);
}

TEST(PgNumberParams, NumbersNamedParametersAndDropsTheConsoleSchemaOfRoutines) {
    std::vector<std::string> names;
    std::string sql = db::PgNumberParams(
        "SELECT HUB.PARAM_PACK.GET_MAIN_MES() AS M, ':X' AS T, a::text, :Id, :b, :ID -- :c\nFROM DUAL", names);
    EXPECT_EQ(sql, "SELECT PARAM_PACK.GET_MAIN_MES() AS M, ':X' AS T, a::text, $1, $2, $1 -- :c\nFROM DUAL");
    EXPECT_EQ(names, (std::vector<std::string>{"ID", "B"}));
}

} // namespace

namespace {

// One call of a catalogue routine with its inputs (dates as ISO text, converted by the driver).
struct TRoutineCall {
    const char* Package;
    const char* Name;
    db::TParamValues Inputs;
};

// Every routine of the catalogue the reports call, with the parameters of the reports and the edge
// values that matter (month ends, both periods equal, every option on).
const std::vector<TRoutineCall> kRoutineCalls = {
    {"", "GET_USER", {}},
    {"", "REQUEST", {{"P_KIND", Variant("OBJECT")}, {"P_TYPE", Variant("PACKAGE")}, {"P_NAME", Variant("PARAM_PACK")}}},
    {"PARAM_PACK", "INF_EMITENT", {}},
    {"PARAM_PACK", "GET_MAIN_MES", {}},
    {"PARAM_PACK", "CHECK_ONLINE", {}},
    {"PARAM_PACK", "GET_SYS_PARAMS", {}},
    {"PC_PARAM_PACK", "GET_MAIN_MES", {}},
    {"MENUPACK", "GET_ACTIVE_RIGHTS_REP", {{"P_REPORT_ID", Variant("{8f4a18f2-e648-4e8c-a8e0-6a9ccfbda500}")}}},
    {"TEMP_SELECT_PACK", "GET_RCHECK_QUERYLIST", {{"PGUID_SERVICE", Variant("X")}}},
    {"STAT_PACK", "GET_STATE_CARD_COUNT",
     {{"STARTDATE", Variant("2026-01-01 00:00:00")}, {"FINISHDATE", Variant("2026-11-30 23:59:59")},
      {"P_FORMAT_SELECT", Variant(1)}}},
    {"STAT_PACK", "GET_CARD_IN_BLACK_LIST", {{"P_GROUP", Variant(1)}}},
    {"STAT_PACK", "GET_CARD_WITHOUT_TRN",
     {{"PDATEOF", Variant("2026-10-15 00:00:00")}, {"P_DISTRIBUTE_DATE", Variant("2026-08-01 00:00:00")},
      {"P_GROUP", Variant(1)}}},
    {"STAT_PACK", "GET_CARD_WITHOUT_TRN_2",
     {{"P_DATE_OF", Variant("2026-11-30 00:00:00")}, {"P_PERIOD_LENGTH", Variant(2.0)},
      {"P_PERIOD_MEASUREMENT", Variant("M")}, {"P_DATE_BEGIN", Variant("2026-01-01 00:00:00")},
      {"P_USE_DATE_BEGIN", Variant(1.0)}, {"P_GROUP", Variant(1.0)}}},
    {"STAT_PACK", "GET_CARD_WITHOUT_TRN_2",
     {{"P_DATE_OF", Variant("2026-11-15 00:00:00")}, {"P_PERIOD_LENGTH", Variant(30.0)},
      {"P_PERIOD_MEASUREMENT", Variant("D")}, {"P_USE_DATE_BEGIN", Variant(0.0)}, {"P_GROUP", Variant(0.0)}}},
    {"STAT_PACK", "GET_CARD_WITHOUT_TRN_2",
     {{"P_DATE_OF", Variant("2026-03-31 00:00:00")}, {"P_PERIOD_LENGTH", Variant(1.0)},
      {"P_PERIOD_MEASUREMENT", Variant("M")}, {"P_USE_DATE_BEGIN", Variant(0.0)}, {"P_GROUP", Variant(0.0)}}},
    {"STAT_PACK", "CLIENT_CARD_AMOUNT_ON_DATE", {{"P_DATE", Variant("2026-05-17 12:00:00")}}},
    {"STAT_PACK", "EMITENT_CARD_GROUP_BY_STATE", {}},
    {"STAT_PACK", "GET_CARD_LOCKS",
     {{"STARTDATE", Variant("2025-12-01 00:00:00")}, {"FINISHDATE", Variant("2026-11-30 23:59:59")}}},
    {"STAT_PACK", "BLACK_LIST_CARD_TERM", {}},
    {"STAT_PACK", "BLACK_LIST_FIRM_TERM", {}},
    {"STAT_PACK", "BLACK_LIST_EMIT_TERM", {}},
    {"STAT_PACK", "GET_FIRMS_IN_STOP_LIST", {}},
    {"STAT_PACK", "GET_PROBLEM_BALANCE", {}},
    {"STAT_PACK", "GET_PROBLEM_BALANCE_2", {}},
    {"STAT_PACK", "GET_DEBT_OF_CLIENTS", {}},
    {"STAT_PACK", "GET_DEBTOR",
     {{"P_BEGIN_RANGE", Variant(-1e9)}, {"P_END_RANGE", Variant(0.0)}, {"P_FP_BALANCES", Variant(1)},
      {"P_ONLY_INWORK", Variant(0)}, {"P_SEPARATE_NOTWORKS", Variant(1)}}},
    {"STAT_PACK", "GET_DEBTOR",
     {{"P_BEGIN_RANGE", Variant(100.0)}, {"P_END_RANGE", Variant(-5000.5)}, {"P_FP_BALANCES", Variant(0)},
      {"P_ONLY_INWORK", Variant(1)}, {"P_SEPARATE_NOTWORKS", Variant(0)}}},
    {"STAT_PACK", "GET_CARD_INFO_3", {}},
    {"STAT_PACK", "GET_BALANCE_NEGATIVE", {}},
    {"STAT_PACK", "GET_BALANCE_ACCOUNT", {}},
    {"STAT_PACK", "GET_TRN_BLNC_MINUS",
     {{"P_DATE_START", Variant("2025-12-01 00:00:00")}, {"P_DATE_END", Variant("2026-11-30 23:59:59")}}},
    {"STAT_PACK", "GET_TRN_ACCOUNT",
     {{"P_BEGIN_DATE", Variant("2025-12-01 00:00:00")}, {"P_END_DATE", Variant("2026-11-30 23:59:59")},
      {"P_WITH_ACCOUNT_CORRECT", Variant(1)}}},
    {"STAT_PACK", "GET_PAYMENT_TYPES",
     {{"P_DATE_START", Variant("2025-12-01 00:00:00")}, {"P_DATE_END", Variant("2026-11-30 23:59:59")},
      {"P_MARK", Variant(2)}}},
    {"STAT_PACK", "GET_BONUS_IN_SYSTEM",
     {{"P_START", Variant("2025-12-01 00:00:00")}, {"P_FINISH", Variant("2026-11-30 23:59:59")}}},
    {"STAT_PACK", "GET_CARD_TRN_DAY",
     {{"PNUM_TRN", Variant(1)}, {"PRETURN", Variant(1)}, {"PDATEOFSTART", Variant("2026-06-01 00:00:00")},
      {"PDATEOFEND", Variant("2026-11-30 23:59:59")}, {"P_ALLTRN", Variant(0)}, {"P_CLIENT_FILTER", Variant(0)}}},
    {"STAT_PACK", "GET_CARD_TRN_DAY",
     {{"PNUM_TRN", Variant(0)}, {"PRETURN", Variant(0)}, {"PDATEOFSTART", Variant("2026-11-01 00:00:00")},
      {"PDATEOFEND", Variant("2026-11-30 23:59:59")}, {"P_ALLTRN", Variant(1)}, {"P_CLIENT_FILTER", Variant(0)}}},
    {"STAT_PACK", "GET_TRANZIT_TRN",
     {{"PDATEOFSTART", Variant("2025-12-01 00:00:00")}, {"PDATEOFEND", Variant("2026-11-30 23:59:59")},
      {"P_SHOW_ALIEN_CLIENT", Variant(1)}}},
    {"STAT_PACK", "GET_TRANZIT_ITOG",
     {{"PDATEOFSTART", Variant("2025-12-01 00:00:00")}, {"PDATEOFEND", Variant("2026-11-30 23:59:59")},
      {"P_SHOW_ALIEN_CLIENT", Variant(1)}, {"P_SHOW_FILIAL", Variant(1)}, {"P_SHOW_SERVICE", Variant(1)}}},
    {"STAT_PACK", "GET_TRANZIT_ITOG",
     {{"PDATEOFSTART", Variant("2026-06-01 00:00:00")}, {"PDATEOFEND", Variant("2026-11-30 23:59:59")},
      {"P_SHOW_ALIEN_CLIENT", Variant(0)}, {"P_SHOW_FILIAL", Variant(0)}, {"P_SHOW_SERVICE", Variant(0)}}},
    {"STAT_PACK", "GET_TURNOVER_BY_CATEGORY",
     {{"P_DATE_OF_START", Variant("2025-12-01 00:00:00")}, {"P_DATE_OF_END", Variant("2026-11-30 23:59:59")}}},
    {"STAT_PACK", "GET_LOST_TRN",
     {{"P_SERV_DATE_START", Variant("2026-09-01 00:00:00")}, {"P_SERV_DATE_END", Variant("2026-11-30 23:59:59")},
      {"P_DATE_START", Variant("2026-09-01 00:00:00")}, {"P_DATE_END", Variant("2026-11-30 23:59:59")}}},
    {"STAT_PACK", "GET_SUSPICIOUS_TRANSACTIONS",
     {{"P_DATE_START", Variant("2025-12-01 00:00:00")}, {"P_DATE_END", Variant("2026-11-30 23:59:59")},
      {"P_HOURS_SAME_POS", Variant(1)}, {"P_HOURS_DIFF_POS", Variant(3)}, {"P_QUERY_TYPE", Variant(2)}}},
    {"STAT_PACK", "GET_ONL_TYPES_TURNOVER",
     {{"P_DATE_START", Variant("2025-12-01 00:00:00")}, {"P_DATE_END", Variant("2026-11-30 23:59:59")}}},
    {"STAT_PACK", "GET_TRN_CORRECT",
     {{"P_DATE_OF_START", Variant("2025-12-01 00:00:00")}, {"P_DATE_OF_END", Variant("2026-11-30 23:59:59")}}},
    {"STAT_PACK", "GET_ONL_CARD_HISTORY",
     {{"P_DATE_START", Variant("2025-12-01 00:00:00")}, {"P_DATE_END", Variant("2026-11-30 23:59:59")}}},
    {"STAT_PACK", "GET_CLIENTS_CONTRACT",
     {{"P_DATE_OF_START", Variant("2025-12-01 00:00:00")}, {"P_DATE_OF_END", Variant("2027-11-30 23:59:59")},
      {"P_ACTION_CARD", Variant(0)}}},
    {"STAT_PACK", "GET_FORM_QUESTION", {}},
    {"STAT_PACK", "GET_FORM", {{"P_ID_QUESTION", Variant(1.0)}, {"P_ID_FORM", Variant(1.0)}}},
    {"STAT_PACK", "GET_ANSWER", {{"P_ID_QUESTION", Variant(2.0)}, {"P_ID_FORM", Variant(1.0)}}},
    {"STAT_PACK", "GET_CLN_MAIL_OR_NOT_TRN",
     {{"P_DATE_OF_START", Variant("2026-11-01 00:00:00")}, {"P_DATE_OF_END", Variant("2026-11-30 23:59:59")},
      {"P_ID_QUESTION", Variant(1.0)}, {"P_ID_FORM", Variant(1.0)}, {"P_ANSWER", Variant("")}}},
};

// A record store as text, one line a row, values with every digit, for comparing and for messages.
std::string Dump(const db::TRecordStore& s) {
    std::string out;
    for (int c = 0; c < s.ColumnCount(); ++c)
        out += UpperCase(s.Column(c).Name) + ":" + db::FieldTypeName(s.Column(c).Type) + (c + 1 < s.ColumnCount() ? "\t" : "\n");
    char buf[40];
    for (db::TRecordStore::TRow r = 0; r < s.RowCount(); ++r) {
        for (int c = 0; c < s.ColumnCount(); ++c) {
            if (s.IsNull(r, c))
                out += "NULL";
            else if (db::StorageKindOf(s.Column(c).Type) == db::TStorageKind::Float) {
                std::snprintf(buf, sizeof buf, "%.17g", s.Float(r, c));
                out += buf;
            } else if (db::StorageKindOf(s.Column(c).Type) == db::TStorageKind::Int)
                out += std::to_string(s.Int(r, c));
            else
                out += std::string(s.Text(r, c));
            out += c + 1 < s.ColumnCount() ? "\t" : "\n";
        }
    }
    return out;
}

} // namespace

TEST_F(PgServer, EveryRoutineReturnsTheSameRowsAsOnTheEmbeddedDatabase) {
    size_t total = 0;
    for (const char* user : {"ADMIN", "OPERATOR"}) {
        fs::copy_file(HUB_TEST_DB, folder_ / "routines.sqlite", fs::copy_options::overwrite_existing);
        auto lite = db::ConnectDriver({"sqlite", (folder_ / "routines.sqlite").string(), "HUB", user});
        auto server = db::ConnectDriver({"postgresql", Env("HUB_PG_URI"), "HUB", user});
        for (const TRoutineCall& call : kRoutineCalls) {
            SCOPED_TRACE(std::string(user) + " " + call.Package + "." + call.Name);
            const db::TRoutineDesc& a = lite->DescribeRoutine("HUB", call.Package, call.Name);
            const db::TRoutineDesc& b = server->DescribeRoutine("HUB", call.Package, call.Name);
            db::TCallResult ra = lite->CallRoutine(a, call.Inputs);
            db::TCallResult rb = server->CallRoutine(b, call.Inputs);
            ASSERT_EQ(ra.Values.size(), rb.Values.size());
            for (const auto& [name, value] : ra.Values) EXPECT_EQ(value.AsString(), rb.Values[name].AsString()) << name;
            ASSERT_EQ(ra.Cursors.size(), rb.Cursors.size());
            for (const auto& [name, rows] : ra.Cursors) {
                ASSERT_TRUE(rb.Cursors.count(name)) << name;
                std::string da = Dump(*rows), dbs = Dump(*rb.Cursors[name]);
                EXPECT_EQ(rows->RowCount(), rb.Cursors[name]->RowCount()) << name;
                total += rows->RowCount();
                if (da != dbs) {
                    // The first differing line says more than two whole dumps.
                    size_t i = 0;
                    while (i < da.size() && i < dbs.size() && da[i] == dbs[i]) ++i;
                    size_t start = da.rfind('\n', i == 0 ? 0 : i - 1);
                    start = start == std::string::npos ? 0 : start + 1;
                    ADD_FAILURE() << name << " differs at\nSQLite:     " << da.substr(start, da.find('\n', i) - start)
                                  << "\nPostgreSQL: " << dbs.substr(start, dbs.find('\n', i) - start);
                }
            }
            lite->Commit();
            server->Commit();
        }
    }
    EXPECT_GT(total, 20000u); // the calls return rows, not empty cursors that agree trivially
}

// The driver behaves as the embedded one where the components rely on it: typed query columns, bound
// values, package variables, a routine's error text, and work undone by a rollback.
TEST_F(PgServer, TheSessionBehavesAsOnTheEmbeddedDatabase) {
    fs::copy_file(HUB_TEST_DB, folder_ / "session.sqlite", fs::copy_options::overwrite_existing);
    auto lite = db::ConnectDriver({"sqlite", (folder_ / "session.sqlite").string(), "HUB", "OPERATOR"});
    auto server = db::ConnectDriver({"postgresql", Env("HUB_PG_URI"), "HUB", "OPERATOR"});
    for (db::TDriver* d : {lite.get(), server.get()}) {
        SCOPED_TRACE(d->DriverName());
        EXPECT_EQ(d->UserName(), "OPERATOR");
        EXPECT_EQ(d->PackageVariable("HUB", "PARAM_PACK", "DIGITS_AFTER_POINT_AMOUNT").AsInt64(), 3);
        EXPECT_EQ(d->PackageVariable("HUB", "TEMP_SELECT_PACK", "CNSTINVERT").AsString(), "INVERT");
        auto rows = d->Execute("SELECT ID_CLIENT, NAME FROM HUB.CLIENTS WHERE ID_CLIENT = :ID",
                               {{"ID", Variant(int64_t{1})}});
        ASSERT_EQ(rows->RowCount(), 1u);
        EXPECT_EQ(rows->Column(0).Type, db::TFieldType::ftLargeint);
        EXPECT_EQ(std::string(rows->Text(0, 1)), "ООО «Восток-1»");
        // A routine's own error names the routine; its work so far is undone.
        const db::TRoutineDesc& ins = d->DescribeRoutine("HUB", "TEMPORARY_TABLES_PACK", "INS_X$TEMP_ID");
        d->CallRoutine(ins, {{"P_KEY", Variant("REP_STAT_EMT")}, {"P_ID", Variant(int64_t{2})}});
        try {
            d->CallRoutine(ins, {{"P_KEY", Variant("  ")}, {"P_ID", Variant(int64_t{3})}});
            ADD_FAILURE() << "an empty key was taken";
        } catch (const db::EDatabaseError& e) {
            std::string text = e.what();
            EXPECT_EQ(text.rfind("HUB.TEMPORARY_TABLES_PACK.INS_X$TEMP_ID", 0), 0u) << text;
            EXPECT_NE(text.find("the selection key P_KEY is empty"), std::string::npos) << text;
        }
        auto count = [&] {
            return d->Execute("SELECT COUNT(*) AS N FROM HUB.X$TEMP_ID WHERE LOGIN = 'OPERATOR'", {})->Int(0, 0);
        };
        EXPECT_EQ(count(), 1);
        EXPECT_TRUE(d->InTransaction());
        d->Rollback();
        EXPECT_EQ(count(), 0);
        d->Rollback();
    }
}
