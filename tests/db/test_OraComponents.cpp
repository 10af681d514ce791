// The session, stored procedure, package and query components over the fixture database.
#include <gtest/gtest.h>

#include "outside/db/OraComponents.h"
#include "outside/rtl/Texts.h"
#include "tests/db/DbFixture.h"

namespace hub::db {
namespace {

// Fixture that builds the database file at path anew in SetUp, before each test, and opens one
// session on it. Tests attach their components to that session, and some commit into the file.
class OraComponentsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // English is set first so that the error texts compared below come out in that language.
        SetInterfaceLanguage(TInterfaceLanguage::English);
        path = dir.File("hub.sqlite");
        test::CreateFixtureDatabase(path);
        // The parameters name the driver, file, schema and user. The user is given in lower case,
        // and the last test reads it back as "OPERATOR".
        session = OpenSession({"sqlite", path, "HUB", "operator"});
    }
    // Returns the message of the std::exception that fn throws, or the text "no error" when it
    // throws none. A find() for an expected message then fails and the test goes on. Exceptions
    // not derived from std::exception are not caught.
    template <class F> static std::string ErrorOf(F fn)
    {
        try {
            fn();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "no error";
    }
    test::TTempDir dir;
    std::string path;
    std::unique_ptr<TOraSession> session;
};

// The catalogue entry for GET_ROWS has a cursor parameter. Open builds the block shown and turns
// the cursor rows into the dataset.
TEST_F(OraComponentsTest, StoredProcedureOpensItsCursorWithTypedFields)
{
    TComponent module(nullptr, "Module");
    TOraStoredProc sp(&module, "ospGetRows");
    sp.SetSession(session.get());
    sp.SetStoredProcName("HUB.TEST_PACK.GET_ROWS");
    sp.Close();
    // Parameter names match without regard to case, so "p_min" here and "P_MIN" below set the same
    // parameter.
    sp.ParamByName("p_min").SetAsInteger(2);
    sp.Open();
    // The block lists the parameters upper-cased, with the cursor parameter P_DATASET as the last
    // placeholder.
    EXPECT_EQ(sp.SQL(), "begin\n  HUB.TEST_PACK.GET_ROWS(:P_MIN, :P_DATASET);\nend;");
    // With P_MIN = 2 the cursor gives two records. With P_MIN = 1 below it gives three.
    EXPECT_EQ(sp.RecordCount(), 2);
    EXPECT_EQ(sp.FieldByName("ID").DataType(), TFieldType::ftLargeint);
    // Field types and sizes come from the catalogue: ID is ftLargeint, NAME has size 50 and DATEOF
    // is ftDateTime.
    EXPECT_EQ(sp.FieldByName("NAME").Size(), 50);
    EXPECT_EQ(sp.FieldByName("DATEOF").DataType(), TFieldType::ftDateTime);
    sp.First();
    // Field lookup also ignores case. The first record is "beta", whose AMOUNT is -3.
    EXPECT_EQ(sp.FieldByName("name").AsString(), "beta");
    EXPECT_DOUBLE_EQ(sp.FieldByName("AMOUNT").AsFloat(), -3);
    sp.Next();
    EXPECT_EQ(sp.FieldByName("ID").AsInteger(), 3);
    sp.Next();
    EXPECT_TRUE(sp.Eof());
    // An unknown field throws a message that names both the component and the field.
    EXPECT_EQ(ErrorOf([&] { sp.FieldByName("SUMMA"); }), "dataset \"ospGetRows\": field \"SUMMA\" not found");
    // The cursor's records filter like any dataset.
    sp.SetFilter("AMOUNT < 0");
    // With the filter on, only the record with negative AMOUNT remains, so the count drops from 2
    // to 1.
    sp.SetFiltered(true);
    EXPECT_EQ(sp.RecordCount(), 1);
    // Reopening with another value.
    sp.Close();
    // The filter is turned off before reopening, so the count of 3 covers every row returned for
    // P_MIN = 1.
    sp.SetFiltered(false);
    sp.ParamByName("P_MIN").SetAsInteger(1);
    sp.Open();
    EXPECT_EQ(sp.RecordCount(), 3);
}

// A function gets a :RESULT placeholder. A procedure's OUT values are read from its parameters
// after ExecProc.
TEST_F(OraComponentsTest, FunctionsAndOutputParametersAfterExecute)
{
    TOraStoredProc user(nullptr, "UserProc");
    user.SetSession(session.get());
    user.SetStoredProcName("HUB.GET_USER");
    // Prepare alone builds the block. For a function without parameters it is an assignment with
    // empty parentheses.
    user.Prepare();
    EXPECT_EQ(user.SQL(), "begin\n  :RESULT := HUB.GET_USER();\nend;");
    user.ExecProc();
    // The function returns the session user upper-cased, although the session was opened as
    // "operator".
    EXPECT_EQ(user.ParamByName("RESULT").AsString(), "OPERATOR");

    TOraStoredProc add(nullptr, "ospAdd");
    add.SetSession(session.get());
    add.SetStoredProcName("HUB.TEST_PACK.ADD_ROW");
    // Values set after UnPrepare and before Prepare are kept by Prepare. ExecProc then inserts id
    // 7.
    add.UnPrepare();
    add.ParamByName("P_ID").SetAsInteger(7);
    add.ParamByName("P_NAME").SetAsString("seven");
    add.Prepare();
    add.ExecProc();
    // P_COUNT is filled by ExecProc. It reads 4, the three fixture rows plus this one.
    EXPECT_EQ(add.ParamByName("P_COUNT").AsInteger(), 4);
    EXPECT_EQ(add.ParamByName("P_COUNT").ParamType(), TParamDirection::pdOutput);
    // ADD_ROW has no cursor parameter, and the next test shows Open refused on it.
    EXPECT_FALSE(add.HasCursorParam());
    // The insert left a transaction open. Commit ends it, and the ROWS_OF cursor below sees all
    // four rows.
    session->Commit();
    EXPECT_FALSE(session->InTransaction());

    TOraStoredProc rows(nullptr, "ospRowsOf");
    rows.SetSession(session.get());
    rows.SetStoredProcName("HUB.TEST_PACK.ROWS_OF");
    // HasCursorParam answers from the catalogue before any Prepare or Open. ROWS_OF returns its
    // cursor as the function result.
    EXPECT_TRUE(rows.HasCursorParam());
    rows.Open();
    EXPECT_EQ(rows.RecordCount(), 4);
}

// Each wrong part of the three-part name gets its own message. The lookup happens only when
// ParamByName needs the description.
TEST_F(OraComponentsTest, BadNamesAndValuesAreNamed)
{
    TOraStoredProc sp(nullptr, "ospX");
    sp.SetSession(session.get());
    struct TCase {
        std::string procName, param, expected;
    } cases[] = {
        {"OTHER.TEST_PACK.GET_ROWS", "P_MIN", "schema \"OTHER\" does not exist (OTHER.TEST_PACK.GET_ROWS)"},
        {"HUB.NO_PACK.GET_ROWS", "P_MIN", "package \"HUB.NO_PACK\" does not exist"},
        {"HUB.TEST_PACK.NO_PROC", "P_MIN", "procedure or function \"HUB.TEST_PACK.NO_PROC\" does not exist"},
        {"HUB.TEST_PACK.GET_ROWS", "P_MAX",
         "component \"ospX\" (HUB.TEST_PACK.GET_ROWS): parameter \"P_MAX\" not found"},
        {"HUB..GET_ROWS", "P_MIN", "stored procedure \"ospX\": name \"HUB..GET_ROWS\" is not of the form"},
    };
    // One component is reused. Each SetStoredProcName replaces the previous description, so one
    // failing name does not affect the next.
    for (const auto& c : cases) {
        sp.SetStoredProcName(c.procName);
        std::string msg = ErrorOf([&] { sp.ParamByName(c.param); });
        // The match is on a substring. The streamed msg shows the actual text when the match
        // fails.
        EXPECT_NE(msg.find(c.expected), std::string::npos) << msg;
    }
    sp.SetStoredProcName("HUB.TEST_PACK.GET_ROWS");
    // SetAsString accepts any text. The INTEGER check comes only at Open, which then leaves the
    // dataset closed.
    sp.ParamByName("P_MIN").SetAsString("many");
    std::string msg = ErrorOf([&] { sp.Open(); });
    EXPECT_NE(msg.find("parameter \"P_MIN\" of \"HUB.TEST_PACK.GET_ROWS\": value \"many\" is not of type INTEGER"),
              std::string::npos)
        << msg;
    EXPECT_FALSE(sp.Active());

    // ADD_ROW has only scalar outputs, so Open is refused, naming both the component and the
    // routine.
    TOraStoredProc noCursor(nullptr, "ospAdd");
    noCursor.SetSession(session.get());
    noCursor.SetStoredProcName("HUB.TEST_PACK.ADD_ROW");
    msg = ErrorOf([&] { noCursor.Open(); });
    EXPECT_NE(msg.find("stored procedure \"ospAdd\" (HUB.TEST_PACK.ADD_ROW) returns no cursor"), std::string::npos) << msg;
}

TEST_F(OraComponentsTest, DesignTimeParametersSurviveAndAreChecked)
{
    TOraStoredProc sp(nullptr, "ospRows");
    sp.Params().Add("P_MIN", TDataType::dtInteger).SetAsInteger(3);
    sp.SetSession(session.get());
    sp.SetStoredProcName("HUB.TEST_PACK.GET_ROWS"); // a new name drops them
    EXPECT_EQ(sp.Params().Count(), 0);
    // The re-added P_MIN = 3 is used at Open and selects one record, against two for P_MIN = 2.
    sp.Params().Add("P_MIN", TDataType::dtInteger).SetAsInteger(3);
    sp.Open();
    EXPECT_EQ(sp.RecordCount(), 1);

    TOraStoredProc wrong(nullptr, "ospWrong");
    wrong.SetSession(session.get());
    wrong.SetStoredProcName("HUB.TEST_PACK.GET_ROWS");
    // Prepare checks each hand-added parameter against the catalogue and refuses a name the
    // routine lacks.
    wrong.Params().Add("P_BOGUS");
    EXPECT_NE(ErrorOf([&] { wrong.Prepare(); }).find("parameter \"P_BOGUS\" not found"), std::string::npos);
}

TEST_F(OraComponentsTest, PackageFunctionsProceduresAndVariables)
{
    TOraPackage pack(nullptr, "PARAM_PACK");
    pack.SetSession(session.get());
    pack.SetPackageName("HUB.TEST_PACK");
    // Package variable names are matched ignoring case.
    EXPECT_EQ(pack.GetVariable("digits").AsInteger(), 2);
    // ExecProc binds the arguments by position and returns the function result.
    EXPECT_EQ(pack.ExecProc("ROW_NAME", {Variant(1)}).AsString(), "Альфа");
    // For a procedure ExecProc returns a null Variant. Its OUT values are read from LastValues,
    // keyed by the upper-case parameter name.
    EXPECT_TRUE(pack.ExecProc("ADD_ROW", {Variant(50), Variant("fifty")}).IsNull());
    EXPECT_EQ(pack.LastValues().at("P_COUNT").AsInteger(), 4);
    // ExecProcEx binds by name instead. It reads back the row that ADD_ROW added in the same
    // session.
    EXPECT_EQ(pack.ExecProcEx("ROW_NAME", {"p_id"}, {Variant(50)}).AsString(), "fifty");
    // More positional arguments than declared parameters are refused, with both counts in the
    // message.
    EXPECT_NE(ErrorOf([&] { pack.ExecProc("ROW_NAME", {Variant(1), Variant(2)}); })
                  .find("\"HUB.TEST_PACK.ROW_NAME\": 2 arguments given for 1 parameters"),
              std::string::npos);
    EXPECT_NE(ErrorOf([&] { pack.GetVariable("NOPE"); }).find("package variable \"HUB.TEST_PACK.NOPE\" does not exist"),
              std::string::npos);
    // A package with no session fails on its first use, naming the component and the package.
    TOraPackage unbound(nullptr, "opTemp_Tbls");
    unbound.SetPackageName("xxxx.TEMPORARY_TABLES_PACK");
    EXPECT_NE(ErrorOf([&] { unbound.GetVariable("X"); }).find("package \"opTemp_Tbls\" (xxxx.TEMPORARY_TABLES_PACK) has no session"),
              std::string::npos);
}

TEST_F(OraComponentsTest, QueryMacrosAndParameters)
{
    TOraQuery q(nullptr, "oquGroup");
    q.SetSession(session.get());
    q.SetSQL("SELECT P.ID   AS ID,\n       P.WHO  AS SID\nFROM   &shema.V_GROUP P\nWHERE P.WHO <> ':NOT_A_PARAM' AND P.WHO <> 'A&ORDER' AND P.ID >= :MIN_ID\n&ORDER");
    // The only macros are SHEMA and ORDER. The quoted '&ORDER' is not counted, and the quoted
    // ':NOT_A_PARAM' is not a parameter.
    EXPECT_EQ(q.MacroCount(), 2);
    q.MacroByName("SHEMA").Value = "HUB";
    q.MacroByName("order").Value = "ORDER BY P.ID DESC";
    q.ParamByName("min_id").SetAsInteger(2);
    // FinalSQL replaces only the macros. :MIN_ID stays a placeholder and is bound at execution.
    EXPECT_EQ(q.FinalSQL(),
              "SELECT P.ID   AS ID,\n       P.WHO  AS SID\nFROM   HUB.V_GROUP P\nWHERE P.WHO <> ':NOT_A_PARAM' AND P.WHO <> 'A&ORDER' AND P.ID >= :MIN_ID\nORDER BY P.ID DESC");
    q.Open();
    // MIN_ID = 2 with the descending order gives two rows, and the current record after Open is
    // the one with the highest ID.
    EXPECT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.FieldByName("SID").AsString(), "Гамма");
    EXPECT_NE(ErrorOf([&] { q.MacroByName("FIELD"); }).find("query \"oquGroup\": macro \"FIELD\" not found"), std::string::npos);
    // ParamByName throws on an unknown name rather than creating the parameter.
    EXPECT_NE(ErrorOf([&] { q.ParamByName("MAX_ID"); }).find("parameter \"MAX_ID\" not found"), std::string::npos);

    // A value with quotes travels bound and changes nothing in the statement.
    TOraQuery ins(nullptr, "oquIns");
    ins.SetSession(session.get());
    ins.SetSQL("INSERT INTO &shema.T_ROWS (ID, NAME) VALUES (:ID, :NAME)");
    ins.MacroByName("shema").Value = "HUB";
    ins.ParamByName("ID").SetAsInteger(60);
    ins.ParamByName("NAME").SetAsString("x'); DELETE FROM T_ROWS; --");
    ins.ExecSQL();
    // One row is inserted, and the text with a quote and a semicolon is stored exactly as given.
    EXPECT_EQ(ins.RowsAffected(), 1);
    q.Close();
    // MIN_ID = 60 narrows the reopened group query to the row just inserted.
    q.ParamByName("MIN_ID").SetAsInteger(60);
    q.Open();
    EXPECT_EQ(q.FieldByName("SID").AsString(), "x'); DELETE FROM T_ROWS; --");

    TOraQuery bad(nullptr, "oquBad");
    bad.SetSession(session.get());
    bad.SetSQL("SELECT * FROM &shema.NO_VIEW");
    bad.MacroByName("shema").Value = "HUB";
    // A database error is prefixed with the query's component name and shows the table name after
    // macro substitution.
    EXPECT_NE(ErrorOf([&] { bad.Open(); }).find("query \"oquBad\": SQL: no such table: HUB.NO_VIEW"), std::string::npos);
}

TEST_F(OraComponentsTest, UnconnectedSessionRefusesToConnect)
{
    TOraSession own(nullptr, "MainSession");
    // NeverConnect makes the session refuse to connect, but OnBeforeConnect still runs first, so
    // the handler records the session's name.
    own.NeverConnect = true;
    std::string warned;
    own.OnBeforeConnect = [&](TOraSession& s) { warned = s.Name(); };
    TOraStoredProc sp(nullptr, "ospX");
    sp.SetSession(&own);
    sp.SetStoredProcName("xxxx.STAT_PACK.GET_DEBTOR");
    EXPECT_NE(ErrorOf([&] { sp.Open(); }).find("session \"MainSession\" is not connected"), std::string::npos);
    EXPECT_EQ(warned, "MainSession");
    // The fixture session reports its user and schema upper-cased.
    EXPECT_EQ(session->Username(), "OPERATOR");
    EXPECT_EQ(session->Schema(), "HUB");
}

} // namespace
} // namespace hub::db
