// Fast record selection: which queries take part, the text sent to the database (values written as
// quoted literals), the call order check, the length limit and the ticks the database keeps.
#include <gtest/gtest.h>

#include "ComUnits/uRCheckingObject.h"
#include "outside/rtl/Dialogs.h"
#include "outside/rtl/Texts.h"
#include "tests/db/DbFixture.h"

namespace hub {
namespace {

// Each test builds a fresh database with one extra row that registers OQUCLIENTS under
// kRCheckServiceGuid. All three queries share the form as owner and the same session, and get the
// RCHECK and ROWID_QUERY field definitions.
class RCheckingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetInterfaceLanguage(TInterfaceLanguage::English);
        path = dir.File("hub.sqlite");
        // OQUCLIENTS is the only name inserted, so it is the only query reported with flag "1" and
        // accepted by IsRChecking.
        db::test::CreateFixtureDatabase(
            path, std::string("INSERT INTO T_RCHECK_QUERIES VALUES ('") + kRCheckServiceGuid + "', 'OQUCLIENTS');");
        session = db::OpenSession({"sqlite", path, "HUB", "operator"});
        for (db::TOraQuery* q : {&clients, &filtered, &noName}) {
            q->FieldDefs().Add("RCHECK", db::TFieldType::ftString, 1);
            q->FieldDefs().Add("ROWID_QUERY", db::TFieldType::ftString, 20);
            q->SetSession(session.get());
        }
        // This text holds both macros in different positions: one inside a double-quoted alias,
        // the other as the tail of an identifier. It also has tabs, a line break, two parameters
        // and a trailing ORDER BY, all of which the built text must handle.
        clients.SetSQL("SELECT '' AS RCHECK, ID AS ROWID_QUERY, NAME, 1 AS \"&GUID_SERVICE\", 2 AS X_&NAME_QUERY\n"
                       "FROM   &shema.T_ROWS\t\tWHERE  ID >= :MIN_ID AND NAME <> :NAME\n"
                       "ORDER BY NAME");
        clients.MacroByName("shema").Value = "HUB";
        clients.ParamByName("MIN_ID").SetAsInteger(2);
        // The single quote lets the tests check quote doubling, giving 'it''s' in the built text.
        clients.ParamByName("NAME").SetAsString("it's");
        // Both macros sit in one quoted alias, so this query counts as taking part even though it
        // is not registered. The active filter text is what makes CanRChecking refuse it.
        filtered.SetSQL("SELECT ID AS ROWID_QUERY, 1 AS \"&GUID_SERVICE&NAME_QUERY\" FROM &shema.T_ROWS");
        filtered.SetFilter("ROWID_QUERY = 1");
        filtered.SetFiltered(true);
        // Here NAME_QUERY appears only inside a single-quoted string, where it is not taken as a
        // macro, so CanRChecking rejects the query.
        noName.SetSQL("SELECT ID AS ROWID_QUERY, 1 AS \"&GUID_SERVICE\", '&NAME_QUERY' AS TEXT FROM &shema.T_ROWS");
    }
    // The helper reads the database's ticks straight through the driver, bypassing the object
    // under test. Each tick comes back as "ROWID:KIND", sorted, so it can be compared with fixed
    // lists.
    std::vector<std::string> Ticks()
    {
        std::vector<std::string> out;
        auto rows = session->Driver().Execute("SELECT ROWID_QUERY || ':' || KIND FROM HUB.T_TICKS ORDER BY 1", {});
        for (uint32_t r = 0; r < rows->RowCount(); ++r)
            out.emplace_back(rows->Text(r, 0));
        return out;
    }
    db::test::TTempDir dir;
    std::string path;
    std::unique_ptr<db::TOraSession> session;
    db::TComponent form{nullptr, "frmList"};
    db::TOraQuery clients{&form, "oquClients"};
    db::TOraQuery filtered{&form, "oquFiltered"};
    db::TOraQuery noName{&form, "oquNoName"};
    TScrollComponentList scroll;
};

TEST_F(RCheckingTest, RegistersTheQueriesThatTakePart)
{
    // Only queries carrying both macros are listed, in owner order and upper-cased. The flag is
    // "1" for the registered name and "0" otherwise, so noName is absent.
    TRCheckingObject rc(&form, session.get(), &scroll, "HUB");
    ASSERT_EQ(rc.NameList().size(), 2u);
    EXPECT_EQ(rc.NameList()[0], std::make_pair(std::string("OQUCLIENTS"), std::string("1")));
    EXPECT_EQ(rc.NameList()[1], std::make_pair(std::string("OQUFILTERED"), std::string("0")));
    // Construction fills in the macros: GUID_SERVICE gets the service GUID, and NAME_QUERY gets
    // the component's own name with its original case.
    EXPECT_EQ(clients.MacroByName("GUID_SERVICE").Value, kRCheckServiceGuid);
    EXPECT_EQ(clients.MacroByName("NAME_QUERY").Value, "oquClients");
    EXPECT_TRUE(rc.IsRChecking("oqucLIENTS"));
    EXPECT_FALSE(rc.IsRChecking("oquFiltered"));
    EXPECT_EQ(rc.DM().cnstALL, "ALL");
    EXPECT_EQ(rc.DM().SP_RCHECK_ALL.StoredProcName(), "HUB.TEMP_SELECT_PACK.RCHECK_ALL");
    EXPECT_TRUE(rc.CanRChecking(&clients));
    EXPECT_FALSE(rc.CanRChecking(&noName));   // no NAME_QUERY macro
    EXPECT_FALSE(rc.CanRChecking(&filtered)); // filtered by a filter text
    filtered.SetFilter("");
    EXPECT_TRUE(rc.CanRChecking(&filtered));  // filtered, but the text is empty

    // A null scroll list is rejected in the constructor with an assertion message that names the
    // argument.
    try {
        TRCheckingObject none(&form, session.get(), nullptr, "HUB");
        ADD_FAILURE() << "no error";
    } catch (const EAssertionFailed& e) {
        EXPECT_STREQ(e.what(), "constructor TRCheckingObject.Create: AScrollList: TScrollComponentList = nil");
    }
}

TEST_F(RCheckingTest, SqlTextHasLiteralsAndNoOrderBy)
{
    TRCheckingObject rc(&form, session.get(), &scroll, "HUB");
    // Macros are substituted and parameters become literals. Runs of blanks, tabs and line breaks
    // outside quotes collapse to one blank, and the final ORDER BY is dropped. For example, "FROM
    // &shema.T_ROWS\t\tWHERE" becomes "FROM HUB.T_ROWS WHERE".
    EXPECT_EQ(TRCheckingObject::BuildRCheckSql(clients),
              std::string("SELECT '' AS RCHECK, ID AS ROWID_QUERY, NAME, 1 AS \"") + kRCheckServiceGuid +
                  "\", 2 AS X_oquClients FROM HUB.T_ROWS WHERE ID >= 2 AND NAME <> 'it''s'");
    // Null becomes NULL, numbers are written bare, strings are quoted with each inner quote
    // doubled, dates use 'YYYY-MM-DD hh:mm:ss', and true becomes 1.
    struct TCase {
        Variant value;
        std::string literal;
    } cases[] = {
        {Variant::Null(), "NULL"},
        {Variant(42), "42"},
        {Variant(2.5), "2.5"},
        {Variant("x' OR '1'='1"), "'x'' OR ''1''=''1'"},
        {Variant::Date(EncodeDate(2024, 3, 1) + kEndOfDayOffset), "'2024-03-01 23:59:59'"},
        {Variant(true), "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TRCheckingObject::SqlLiteral(c.value), c.literal);
    // A parameter whose name starts another's is not touched; text in quotes keeps its blanks.
    db::TOraQuery q(nullptr, "q");
    // :P1 must not eat the start of :P10, and the quoted ':P1  x' keeps its text and double blank.
    // Only the outer ORDER BY split over a line break is removed; the one inside the parentheses
    // stays.
    q.SetSQL("select :P1,  :P10 , ':P1  x' from (select 1 order by 1) ORDER\n  BY 1");
    q.ParamByName("P1").SetAsInteger(1);
    q.ParamByName("P10").SetAsDateTime(EncodeDate(2024, 1, 2));
    EXPECT_EQ(TRCheckingObject::BuildRCheckSql(q), "select 1, '2024-01-02 00:00:00' , ':P1  x' from (select 1 order by 1)");
}

TEST_F(RCheckingTest, RunTicksTheRowsOfTheQueryText)
{
    TRCheckingObject rc(&form, session.get(), &scroll, "HUB");
    TMessageBoxesScope boxes;
    // Calling RunRCHECK without a prior CanRChecking gives a single Warning and writes no ticks.
    rc.RunRCHECK(&clients, 0);
    ASSERT_EQ(boxes.Recorder.Entries.size(), 1u);
    EXPECT_EQ(boxes.Recorder.Entries[0].Kind, TMsgKind::Warning);
    EXPECT_EQ(boxes.Recorder.Entries[0].Text,
              "TRCheckingObject.RunRCHECK:  Incorrect usage of \"RunRCHECK\" procedure\r\nBefore start \"RunRCHECK\" "
              "it is necessary to start \"CanRChecking\"");
    EXPECT_TRUE(Ticks().empty());

    struct TCase {
        int kind;
        std::vector<std::string> ticks;
    } cases[] = {
        {0, {"2:ALL", "3:ALL"}},
        {1, {"2:NOT", "3:NOT"}},
        {2, {"2:?????", "3:?????"}},
        {3, {"2:INVERT", "3:INVERT"}},
    };
    // Kinds 0 to 3 each tick rows 2 and 3, the rows matching ID >= 2 and the name filter, under
    // their own mark. Every run also sets NeedRefresh.
    for (const auto& c : cases) {
        // Clearing the ticks first means each case sees only the ticks of its own run.
        session->Driver().Execute("DELETE FROM HUB.T_TICKS", {});
        // CanRChecking is repeated before every run because RunRCHECK refuses to run without it.
        ASSERT_TRUE(rc.CanRChecking(&clients));
        rc.RunRCHECK(&clients, c.kind);
        EXPECT_EQ(Ticks(), c.ticks) << c.kind;
        EXPECT_TRUE(rc.DM().NeedRefresh);
    }
    // A value made to look like SQL stays a value.
    session->Driver().Execute("DELETE FROM HUB.T_TICKS", {});
    // Written as a quoted literal, this value is only compared as a name. With MIN_ID 3 just row 3
    // is ticked, and no new message appears.
    clients.ParamByName("NAME").SetAsString("x' OR ID < 100 --");
    clients.ParamByName("MIN_ID").SetAsInteger(3);
    // The result is not needed here, but the call satisfies the order check that RunRCHECK
    // enforces.
    rc.CanRChecking(&clients);
    rc.RunRCHECK(&clients, 0);
    EXPECT_EQ(Ticks(), std::vector<std::string>{"3:ALL"});
    EXPECT_EQ(boxes.Recorder.Entries.size(), 1u);
}

TEST_F(RCheckingTest, TooLongTextAndDatabaseErrorsAreReported)
{
    TRCheckingObject rc(&form, session.get(), &scroll, "HUB");
    TMessageBoxesScope boxes;
    // With 3900 characters in the literal, the built text passes the length limit. The run stops
    // with an Information box containing "too long" before anything reaches the database.
    clients.ParamByName("NAME").SetAsString(std::string(3900, 'x'));
    ASSERT_TRUE(rc.CanRChecking(&clients));
    rc.RunRCHECK(&clients, 0);
    ASSERT_EQ(boxes.Recorder.Entries.size(), 1u);
    EXPECT_EQ(boxes.Recorder.Entries[0].Kind, TMsgKind::Information);
    EXPECT_NE(boxes.Recorder.Entries[0].Text.find("too long"), std::string::npos);
    EXPECT_TRUE(Ticks().empty());

    clients.ParamByName("NAME").SetAsString("ok");
    // An unknown schema makes the database reject the text. The Error box starts with the fixed
    // prefix and quotes the failing table name, and no ticks are written.
    clients.MacroByName("shema").Value = "NOWHERE";
    rc.CanRChecking(&clients);
    rc.RunRCHECK(&clients, 0);
    ASSERT_EQ(boxes.Recorder.Entries.size(), 2u);
    EXPECT_EQ(boxes.Recorder.Entries[1].Kind, TMsgKind::Error);
    EXPECT_EQ(boxes.Recorder.Entries[1].Text.rfind("TRCheckingObject.RunRCHECK: Error at attempt of fast selection:\r\n", 0), 0u);
    EXPECT_NE(boxes.Recorder.Entries[1].Text.find("NOWHERE.T_ROWS"), std::string::npos) << boxes.Recorder.Entries[1].Text;
    EXPECT_TRUE(Ticks().empty());
}

} // namespace
} // namespace hub
