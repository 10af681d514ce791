// The SQLite driver against a small fixture database: opening, the routine catalogue runner, the
// transaction, the SQL functions and every error that names a database object.
#include <gtest/gtest.h>

#include <fstream>

#include "outside/db/SqliteDriver.h"
#include "outside/rtl/Texts.h"
#include "tests/db/DbFixture.h"

namespace hub::db {
namespace {

using test::CreateFixtureDatabase;
using test::TTempDir;

// Fixture that rebuilds the database file before each test and opens a driver on it. The schema is
// given in lower case, and later calls use either case.
class SqliteDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetInterfaceLanguage(TInterfaceLanguage::English);
        path = dir.File("hub.sqlite");
        CreateFixtureDatabase(path);
        drv = OpenSqliteDriver({"sqlite", path, "hub", "operator"});
    }
    TTempDir dir;
    std::string path;
    std::unique_ptr<TDriver> drv;
};

// The message of the exception fn throws; fails when it throws none.
template <class F> std::string ErrorOf(F fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        return e.what();
    }
    // The failure is recorded and an empty string is returned, so the caller's find() checks fail
    // as well.
    ADD_FAILURE() << "no error";
    return "";
}

// Opening checks, in turn, the file, the catalogue tables, the schema name, the user and the
// driver kind. Each failure gets its own message.
TEST_F(SqliteDriverTest, OpeningFailuresNameTheFileSchemaOrUser)
{
    std::string text = dir.File("notes.txt");
    // A text file that exists but is not a database.
    std::ofstream(text) << "this is no database at all, just some words that fill the header";
    std::string empty = dir.File("empty.sqlite");
    // The second argument is SQL run on the built fixture. Here it drops the steps table so that
    // the catalogue check fails.
    CreateFixtureDatabase(empty, "DROP TABLE SYS_ROUTINE_STEPS");
    struct TCase {
        TConnectParams params;
        std::string expected;
    } cases[] = {
        {{"sqlite", dir.File("absent.sqlite"), "HUB", "U"}, "database file \"" + dir.File("absent.sqlite") + "\" does not exist"},
        {{"sqlite", dir.File(""), "HUB", "U"}, "cannot be read"},
        {{"sqlite", text, "HUB", "U"}, "file \"" + text + "\" is not an SQLite database"},
        {{"sqlite", empty, "HUB", "U"}, "table SYS_ROUTINE_STEPS is missing"},
        {{"sqlite", path, "HUB; DROP", "U"}, "schema name \"HUB; DROP\" is not a plain identifier"},
        {{"sqlite", path, "main", "U"}, "schema name \"main\""},
        {{"sqlite", path, "HUB", " "}, "No user name is given"},
        {{"oracle", path, "HUB", "U"}, "unknown database driver \"oracle\""},
    };
    // Among the cases, "main", which is SQLite's own name for the opened file, is refused as a
    // schema. A blank user counts as no user, and the driver name is checked as well.
    for (const auto& c : cases) {
        std::string msg = ErrorOf([&] { ConnectDriver(c.params); });
        EXPECT_NE(msg.find(c.expected), std::string::npos) << msg;
    }
}

// When the catalogue has a CHECK_LOGIN function, opening calls it with the upper-cased login and
// refuses the user when it returns 0.
TEST_F(SqliteDriverTest, LoginIsCheckedWhenTheDatabaseHasCheckLogin)
{
    std::string guarded = dir.File("guarded.sqlite");
    // The routine has an empty schema, one IN parameter and one step whose SELECT fills RESULT.
    // The doubled quotes escape quotes inside the SQL literal.
    CreateFixtureDatabase(guarded, R"SQL(
        INSERT INTO SYS_ROUTINES VALUES ('', 'CHECK_LOGIN', 'FUNCTION', 'INTEGER', 'login allowed');
        INSERT INTO SYS_ROUTINE_PARAMS VALUES ('', 'CHECK_LOGIN', 1, 'P_LOGIN', 'STRING', 'IN');
        INSERT INTO SYS_ROUTINE_STEPS VALUES ('', 'CHECK_LOGIN', 1, 'RESULT',
            'SELECT CASE WHEN :P_LOGIN IN (''ADMIN'', ''ОПЕРАТОР'') THEN 1 ELSE 0 END');)SQL");
    // The login is upper-cased before the check, Cyrillic letters included, and UserName reports
    // that form.
    EXPECT_EQ(OpenSqliteDriver({"sqlite", guarded, "HUB", "оператор"})->UserName(), "ОПЕРАТОР");
    std::string msg = ErrorOf([&] { OpenSqliteDriver({"sqlite", guarded, "HUB", "intruder"}); });
    EXPECT_NE(msg.find("user \"INTRUDER\" may not log in"), std::string::npos) << msg;
}

// DescribeRoutine reports the first missing level of the name. An empty package means a standalone
// routine, and the package is then left out of the printed name.
TEST_F(SqliteDriverTest, UnknownObjectsAreNamedInFull)
{
    struct TCase {
        std::string schema, package, name, expected;
    } cases[] = {
        {"OTHER", "TEST_PACK", "GET_ROWS", "schema \"OTHER\" does not exist (OTHER.TEST_PACK.GET_ROWS)"},
        {"HUB", "NO_PACK", "GET_ROWS", "package \"HUB.NO_PACK\" does not exist"},
        {"HUB", "TEST_PACK", "NO_PROC", "procedure or function \"HUB.TEST_PACK.NO_PROC\" does not exist"},
        {"HUB", "", "NO_FUNC", "procedure or function \"HUB.NO_FUNC\" does not exist"},
    };
    for (const auto& c : cases) {
        std::string msg = ErrorOf([&] { drv->DescribeRoutine(c.schema, c.package, c.name); });
        EXPECT_NE(msg.find(c.expected), std::string::npos) << msg;
    }
    // PackageVariable tells a missing variable apart from a missing package.
    EXPECT_NE(ErrorOf([&] { drv->PackageVariable("HUB", "TEST_PACK", "NOPE"); })
                  .find("package variable \"HUB.TEST_PACK.NOPE\" does not exist"),
              std::string::npos);
    EXPECT_NE(ErrorOf([&] { drv->PackageVariable("HUB", "NO_PACK", "X"); }).find("package \"HUB.NO_PACK\""),
              std::string::npos);
}

TEST_F(SqliteDriverTest, WrongParametersAreNamed)
{
    // Lower-case parts resolve to the same routine, and messages show it upper-cased. r refers to
    // the description held by the driver and is reused by every case.
    const auto& r = drv->DescribeRoutine("hub", "test_pack", "add_row");
    struct TCase {
        TParamValues in;
        std::string expected;
    } cases[] = {
        {{{"P_NOPE", Variant(1)}}, "routine \"HUB.TEST_PACK.ADD_ROW\" has no parameter \"P_NOPE\""},
        {{{"p_id", Variant("abc")}}, "parameter \"P_ID\" of \"HUB.TEST_PACK.ADD_ROW\": value \"abc\" is not of type INTEGER"},
        {{{"P_ID", Variant(2.5)}}, "value \"2.5\" is not of type INTEGER"},
    };
    for (const auto& c : cases) {
        std::string msg = ErrorOf([&] { drv->CallRoutine(r, c.in); });
        EXPECT_NE(msg.find(c.expected), std::string::npos) << msg;
    }
}

TEST_F(SqliteDriverTest, CursorRowsAreTypedByTheCatalogue)
{
    const auto& r = drv->DescribeRoutine("HUB", "TEST_PACK", "GET_ROWS");
    EXPECT_TRUE(r.HasCursor());
    // The text "2" is accepted for the INTEGER parameter, unlike "abc" or 2.5 in the test above.
    TCallResult res = drv->CallRoutine(r, {{"P_MIN", Variant("2")}});
    // Cursors are keyed by the name of the OUT parameter that carries them.
    auto rows = res.Cursors.at("P_DATASET");
    ASSERT_EQ(rows->RowCount(), 2u);
    EXPECT_EQ(rows->Column(0).Type, TFieldType::ftLargeint);
    EXPECT_EQ(rows->Column(1).Size, 50);
    EXPECT_EQ(rows->Column(2).Type, TFieldType::ftFloat);
    EXPECT_EQ(rows->Column(3).Type, TFieldType::ftDateTime);
    EXPECT_EQ(rows->Int(0, 0), 2);
    EXPECT_DOUBLE_EQ(rows->Float(0, 2), -3.0);
    // A date comes back as the float day count that EncodeDate gives for the same day. The second
    // row's date is NULL.
    EXPECT_DOUBLE_EQ(rows->Float(0, 3), EncodeDate(2024, 2, 1));
    EXPECT_TRUE(rows->IsNull(1, 3));
    EXPECT_EQ(rows->Text(1, 1), "Гамма");

    // A cursor column missing from the catalogue fails the call, and the message names both the
    // routine and the column.
    std::string msg = ErrorOf([&] { drv->CallRoutine(drv->DescribeRoutine("HUB", "TEST_PACK", "BAD_CURSOR"), {}); });
    EXPECT_NE(msg.find("HUB.TEST_PACK.BAD_CURSOR"), std::string::npos) << msg;
    EXPECT_NE(msg.find("cursor column \"NAME\" is not described"), std::string::npos) << msg;
}

TEST_F(SqliteDriverTest, ScalarOutputsFunctionsAndPackageVariables)
{
    // The name is passed bound. ROW_NAME reads it back verbatim from T_ROWS.
    auto res = drv->CallRoutine(drv->DescribeRoutine("HUB", "TEST_PACK", "ADD_ROW"),
                                {{"P_ID", Variant(10)}, {"P_NAME", Variant("O'Brien'); DROP TABLE T_ROWS; --")}});
    EXPECT_EQ(res.Values["P_COUNT"].AsInt64(), 4);
    auto name = drv->CallRoutine(drv->DescribeRoutine("HUB", "TEST_PACK", "ROW_NAME"), {{"P_ID", Variant(10)}});
    EXPECT_EQ(name.Values["RESULT"].AsString(), "O'Brien'); DROP TABLE T_ROWS; --");
    auto none = drv->CallRoutine(drv->DescribeRoutine("HUB", "TEST_PACK", "ROW_NAME"), {{"P_ID", Variant(99)}});
    // When ROW_NAME finds no row, the function result is NULL.
    EXPECT_TRUE(none.Values["RESULT"].IsNull());
    // An empty package calls a standalone function of the schema.
    EXPECT_EQ(drv->CallRoutine(drv->DescribeRoutine("HUB", "", "GET_USER"), {}).Values["RESULT"].AsString(), "OPERATOR");
    EXPECT_EQ(drv->PackageVariable("hub", "test_pack", "digits").AsInt64(), 2);
    auto cursor = drv->CallRoutine(drv->DescribeRoutine("HUB", "TEST_PACK", "ROWS_OF"), {});
    // A function returning a cursor delivers it under "RESULT".
    EXPECT_EQ(cursor.Cursors.at("RESULT")->RowCount(), 4u);
}

// Calls run inside the open transaction. A failing call undoes only its own steps: 3 fixture rows
// plus 2 from the first call give 5, and the failed call adds none.
TEST_F(SqliteDriverTest, FailingBodyUndoesItsOwnStepsOnly)
{
    const auto& add = drv->DescribeRoutine("HUB", "TEST_PACK", "ADD_TWO");
    drv->CallRoutine(add, {{"P_ID", Variant(20)}, {"P_SECOND", Variant("ok")}});
    std::string msg = ErrorOf([&] { drv->CallRoutine(add, {{"P_ID", Variant(30)}, {"P_SECOND", Variant("bad")}}); });
    EXPECT_NE(msg.find("HUB.TEST_PACK.ADD_TWO"), std::string::npos) << msg;
    EXPECT_NE(msg.find("name \"bad\" is refused"), std::string::npos) << msg;
    auto count = [&] { return drv->Execute("SELECT count(*) AS N FROM HUB.T_ROWS", {})->Int(0, 0); };
    EXPECT_EQ(count(), 5); // the first call's two rows stay, the failed call left nothing
    // Nothing was committed, so Rollback also drops the first call's rows and the count is back to
    // 3.
    drv->Rollback();
    EXPECT_EQ(count(), 3);
    drv->CallRoutine(add, {{"P_ID", Variant(20)}, {"P_SECOND", Variant("ok")}});
    drv->Commit();
    EXPECT_FALSE(drv->InTransaction());
    // A second driver on the same file sees the 5 committed rows.
    auto again = OpenSqliteDriver({"sqlite", path, "HUB", "other"});
    EXPECT_EQ(again->Execute("SELECT count(*) FROM HUB.T_ROWS", {})->Int(0, 0), 5);
}

TEST_F(SqliteDriverTest, UncommittedWorkIsUndoneWhenTheSessionEnds)
{
    // ADD_ROW is called without P_NAME, and the call goes through without an error.
    drv->CallRoutine(drv->DescribeRoutine("HUB", "TEST_PACK", "ADD_ROW"), {{"P_ID", Variant(40)}});
    // Destroying the driver without Commit discards the uncommitted insert, so the new driver
    // counts 3 rows.
    drv.reset();
    auto again = OpenSqliteDriver({"sqlite", path, "HUB", "other"});
    EXPECT_EQ(again->Execute("SELECT count(*) FROM HUB.T_ROWS", {})->Int(0, 0), 3);
}

TEST_F(SqliteDriverTest, SessionFunctionsAndServerStyleCalls)
{
    // SetSysDate fixes the clock that routines see, so P_NOW equals exactly the value set here.
    drv->SetSysDate(EncodeDateTime(2025, 3, 4, 5, 6, 7));
    auto res = drv->CallRoutine(drv->DescribeRoutine("HUB", "TEST_PACK", "NOW_AND_DATE"),
                                {{"P_DATE", Variant::Date(EncodeDate(2024, 12, 31) + kEndOfDayOffset)}});
    EXPECT_DOUBLE_EQ(res.Values["P_NOW"].AsDateTime(), EncodeDateTime(2025, 3, 4, 5, 6, 7));
    EXPECT_DOUBLE_EQ(res.Values["P_ECHO"].AsDateTime(), EncodeDateTime(2024, 12, 31, 23, 59, 59));
    EXPECT_TRUE(res.Values["P_ECHO"].IsDate());

    // Catalogue routines are called from plain SQL by dotted name in either case, alongside
    // BITAND, SESSION_USER and DUAL. BITAND(6, 3) is 110 & 011 = 010, which is 2.
    auto rows = drv->Execute("SELECT HUB.REQUEST('OBJECT', 'PACKAGE', 'PARAM_PACK', NULL) as vrequest, "
                             "hub.request('OBJECT', 'PACKAGE', 'PC_PARAM_PACK', NULL) AS OTHER, "
                             "BITAND(6, 3) AS B, SESSION_USER() AS U, HUB.GET_USER() AS G, "
                             "HUB.TEST_PACK.ROW_NAME(1) AS R FROM DUAL",
                             {});
    EXPECT_EQ(rows->Int(0, rows->FindColumn("VREQUEST")), 1);
    EXPECT_EQ(rows->Int(0, rows->FindColumn("OTHER")), 0);
    EXPECT_EQ(rows->Int(0, rows->FindColumn("B")), 2);
    EXPECT_EQ(rows->Text(0, rows->FindColumn("U")), "OPERATOR");
    EXPECT_EQ(rows->Text(0, rows->FindColumn("G")), "OPERATOR");
    EXPECT_EQ(rows->Text(0, rows->FindColumn("R")), "Альфа");
}

// TO_CHAR formats a stored date text using server format elements, which match in any case. NULL
// or unparsable input gives NULL.
TEST_F(SqliteDriverTest, ToCharWritesStoredDatesInServerFormats)
{
    struct TCase {
        const char* Value; // NULL: SQL NULL
        const char* Format;
        const char* Expected; // NULL: SQL NULL
    } cases[] = {
        {"2026-11-05 07:08:09", "DD.MM.YYYY HH24:MI:SS", "05.11.2026 07:08:09"},
        {"2026-11-05 07:08:09", "DD.MM.YYYY", "05.11.2026"},
        {"2026-11-05", "dd.mm.yyyy hh24:mi:ss", "05.11.2026 00:00:00"}, // a plain date is midnight
        {"2026-11-05T23:59:59.500", "YYYY/MM/DD HH24-MI-SS", "2026/11/05 23-59-59"},
        {nullptr, "DD.MM.YYYY", nullptr},
        {"not a date", "DD.MM.YYYY", nullptr},
        {"2026-11-05 7:08", "DD.MM.YYYY", nullptr}, // a broken time is no date either
    };
    for (const auto& c : cases) {
        // The value and the format are both bound as strings. A null Value binds an empty Variant,
        // which is SQL NULL.
        TParamValues params{{"F", Variant(std::string(c.Format))},
                            {"V", c.Value ? Variant(std::string(c.Value)) : Variant()}};
        auto rows = drv->Execute("SELECT TO_CHAR(:V, :F) AS T FROM DUAL", params);
        ASSERT_EQ(rows->RowCount(), 1u);
        // Fractional seconds are dropped, not rounded: 23:59:59.500 prints as 23-59-59.
        if (c.Expected)
            EXPECT_EQ(rows->Text(0, 0), c.Expected) << c.Value << " " << c.Format;
        else
            EXPECT_TRUE(rows->IsNull(0, 0)) << (c.Value ? c.Value : "NULL") << " gave " << rows->Text(0, 0);
    }
    // A format element the conversion does not know is refused by name, whatever the value.
    for (const char* value : {"2026-11-05", "x"}) {
        // "Mon" is refused even for the value "x", which would otherwise give NULL, so the format
        // is checked whatever the value.
        std::string msg = ErrorOf([&] {
            drv->Execute("SELECT TO_CHAR(:V, 'DD Mon YYYY') FROM DUAL", {{"V", Variant(std::string(value))}});
        });
        EXPECT_NE(msg.find("\"DD Mon YYYY\""), std::string::npos) << msg;
    }
}

TEST_F(SqliteDriverTest, QueryParametersAreBoundByNameIgnoringCase)
{
    // Placeholders and map keys match ignoring case. Two rows match, one by NAME and one by ID.
    auto rows = drv->Execute("SELECT ID, NAME, AMOUNT FROM HUB.T_ROWS WHERE NAME = :p_name OR ID = :P_ID",
                             {{"P_NAME", Variant("beta")}, {"p_id", Variant(3)}});
    ASSERT_EQ(rows->RowCount(), 2u);
    EXPECT_EQ(rows->Column(0).Type, TFieldType::ftLargeint);
    EXPECT_EQ(rows->Column(2).Type, TFieldType::ftFloat); // declared REAL
    auto mixed = drv->Execute("SELECT CASE ID WHEN 1 THEN 1 WHEN 2 THEN 2.5 ELSE 'x' END AS V FROM HUB.T_ROWS ORDER BY ID", {});
    // A column mixing integer, real and text values is typed ftString. The second row, ID 2, reads
    // "2.5".
    EXPECT_EQ(mixed->Column(0).Type, TFieldType::ftString);
    EXPECT_EQ(mixed->Text(1, 0), "2.5");
    std::string msg = ErrorOf([&] { drv->Execute("SELECT * FROM HUB.NO_TABLE", {}); });
    EXPECT_NE(msg.find("no such table: HUB.NO_TABLE"), std::string::npos) << msg;
    // Execute runs only one statement and refuses a trailing second one.
    msg = ErrorOf([&] { drv->Execute("SELECT 1; DELETE FROM HUB.T_ROWS", {}); });
    EXPECT_NE(msg.find("more than one statement"), std::string::npos) << msg;
}

// RewriteRoutineCalls turns dotted calls to catalogue routines into CALL_ROUTINE with schema,
// package and name first, then the arguments. The two callbacks decide what counts as a schema and
// as a routine.
TEST(RewriteRoutineCalls, OnlyCatalogueFunctionsAreRewritten)
{
    auto isSchema = [](const std::string& s) { return SameText(s, "HUB"); };
    auto isRoutine = [](const std::string& s, const std::string& p, const std::string& n) {
        // The callback accepts only HUB.REQUEST without a package and HUB.PP.F.
        return SameText(s, "HUB") && ((p.empty() && SameText(n, "REQUEST")) || (SameText(p, "PP") && SameText(n, "F")));
    };
    struct TCase {
        std::string in, out;
    } cases[] = {
        {"SELECT HUB.REQUEST('A', NULL) FROM DUAL", "SELECT CALL_ROUTINE('HUB', '', 'REQUEST', 'A', NULL) FROM DUAL"},
        {"SELECT hub.pp.f ( ) x", "SELECT CALL_ROUTINE('hub', 'pp', 'f') x"},
        {"SELECT PP.F(1)", "SELECT CALL_ROUTINE('HUB', 'PP', 'F', 1)"},
        {"SELECT \"HUB\".REQUEST(1)", "SELECT CALL_ROUTINE('HUB', '', 'REQUEST', 1)"},
        {"SELECT 'HUB.REQUEST(1)' -- HUB.REQUEST(2)\n", "SELECT 'HUB.REQUEST(1)' -- HUB.REQUEST(2)\n"},
        {"INSERT INTO HUB.REQUEST (A) VALUES (1)", "INSERT INTO HUB.REQUEST (A) VALUES (1)"},
        {"SELECT HUB.OTHER(1), T.COL FROM HUB.T T", "SELECT HUB.OTHER(1), T.COL FROM HUB.T T"},
        {"SELECT :HUB.REQUEST(1)", "SELECT :HUB.REQUEST(1)"},
    };
    // The cases show that names keep their written case, that a missing schema defaults to HUB,
    // and that quotes are stripped from identifiers. Strings, comments, the INSERT target, unknown
    // routines and a :bind prefix stay untouched.
    for (const auto& c : cases)
        EXPECT_EQ(RewriteRoutineCalls(c.in, "HUB", isSchema, isRoutine), c.out) << c.in;
}

TEST_F(SqliteDriverTest, StatementCheckInterruptsALongStatementAsUserBreak)
{
    const std::string longSql = "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 300000) "
                                "SELECT COUNT(*) AS C FROM N";
    int checks = 0;
    // The check returns true on polls 1 and 2 and false on poll 3. The count to 300000 runs long
    // enough to reach that poll.
    SetStatementCheck([&] { return ++checks < 3; });
    try {
        drv->Execute(longSql, {});
        ADD_FAILURE() << "the statement ran to its end";
    } catch (const ETerminated& e) {
        // The interrupted statement raises ETerminated whose message is kUserBreak.
        EXPECT_STREQ(e.what(), kUserBreak);
    }
    EXPECT_EQ(checks, 3);
    // A check that lets it go, and no check at all: the statement runs to its end.
    SetStatementCheck([] { return true; });
    EXPECT_EQ(drv->Execute(longSql, {})->Int(0, 0), 300000);
    // nullptr removes the check, and statements run without polling.
    SetStatementCheck(nullptr);
    EXPECT_EQ(drv->Execute("SELECT 1 AS C", {})->Int(0, 0), 1);
}

} // namespace
} // namespace hub::db
