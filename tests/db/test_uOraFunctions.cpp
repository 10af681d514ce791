// Binding components to the session and schema: names, the owner walk, the kept parameter lists
// and the parameter package check.
#include <gtest/gtest.h>

#include "ComUnits/uOraFunctions.h"
#include "outside/rtl/Dialogs.h"
#include "outside/rtl/Texts.h"
#include "tests/db/DbFixture.h"

namespace hub {
namespace {

using db::TComponent;
using db::TOraPackage;
using db::TOraQuery;
using db::TOraStoredProc;

// The cases show how fSetShemaName treats the name. Everything before the first dot is replaced by
// the schema and the rest is kept, so "DEV.TEST.STAT_PACK.GET_DEBTOR" keeps
// ".TEST.STAT_PACK.GET_DEBTOR". An empty prefix gets the schema put in front, and a trailing dot
// stays. A name with no dot raises EAssertionFailed quoting that name and leaves the string as it
// was.
TEST(fSetShemaName, ReplacesOnlyThePartBeforeTheFirstDot)
{
    struct TCase {
        std::string name, schema, expected;
    } cases[] = {
        {"xxxx.PARAM_PACK.INF_EMITENT", "HUB", "HUB.PARAM_PACK.INF_EMITENT"},
        {"xxx.PARAM_PACK", "HUB", "HUB.PARAM_PACK"},
        {"DEV.TEST.STAT_PACK.GET_DEBTOR", "HUB", "HUB.TEST.STAT_PACK.GET_DEBTOR"}, // two-part prefix
        {".GET_USER", "HUB", "HUB.GET_USER"},
        {"HUB.GET_USER", "HUB", "HUB.GET_USER"},
        {"xxxx.", "S2", "S2."},
    };
    // Each case edits a copy of its name, and streaming c.name makes a failing case identify
    // itself.
    for (const auto& c : cases) {
        std::string name = c.name;
        fSetShemaName(name, c.schema);
        EXPECT_EQ(name, c.expected) << c.name;
    }
    std::string name = "GET_USER";
    try {
        fSetShemaName(name, "HUB");
        ADD_FAILURE() << "no error";
    } catch (const EAssertionFailed& e) {
        EXPECT_STREQ(e.what(), "uOraFunctions.fSetShemaName: Symbol \".\" is not found in \"GET_USER\"");
    }
    EXPECT_EQ(name, "GET_USER");
}

// Each test gets its own SQLite file, built from the fixture script and opened as schema HUB for
// user operator. The five components are owned by module and start with placeholder or foreign
// prefixes.
class SchemaBindingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetInterfaceLanguage(TInterfaceLanguage::English);
        path = dir.File("hub.sqlite");
        db::test::CreateFixtureDatabase(path);
        session = db::OpenSession({"sqlite", path, "HUB", "operator"});
        // The macro is written "&Shema" but the tests read it back as "shema", so the macro lookup
        // has to ignore case.
        query.SetSQL("SELECT ID, WHO FROM &Shema.V_GROUP");
        tagged.SetSQL("SELECT 1 FROM &shema.V_GROUP");
        // A non-zero tag takes a component out of schema substitution: after binding, this query's
        // macro stays empty while the untagged one gets "HUB".
        tagged.SetTag(1);
        pack.SetPackageName("xxx.TEST_PACK");
        rows.SetStoredProcName("xxxx.TEST_PACK.GET_ROWS");
        // This is the parameter list defined before binding. The binding test expects the list and
        // its value 2 to come back after the procedure is renamed and re-prepared.
        rows.Params().Add("P_MIN", db::TDataType::dtInteger).SetAsInteger(2); // design-time definition
        keep.SetStoredProcName("DESIGN.TEST_PACK.GET_ROWS");
        // Tagged with 7, this procedure keeps its "DESIGN" prefix through binding but still
        // receives the session.
        keep.SetTag(7);
    }
    db::test::TTempDir dir;
    std::string path;
    std::unique_ptr<db::TOraSession> session;
    // Members are built in declaration order, so module exists before the components that name it
    // as owner. They are destroyed in reverse, so the children go first.
    TComponent module{nullptr, "Module"};
    TOraQuery query{&module, "oquGroup"};
    TOraQuery tagged{&module, "oquTagged"};
    TOraPackage pack{&module, "PARAM_PACK"};
    TOraStoredProc rows{&module, "ospRows"};
    TOraStoredProc keep{&module, "ospKeep"};
};

// One call to fBindToSession sets the schema macro, package name and procedure names on every
// untagged component. It rebuilds the procedure's call text with P_DATASET, yet leaves the
// parameter list at its design-time content.
TEST_F(SchemaBindingTest, BindsEveryUntaggedComponent)
{
    fBindToSession(&module, session.get(), "HUB");
    EXPECT_EQ(query.MacroByName("shema").Value, "HUB");
    EXPECT_EQ(tagged.MacroByName("shema").Value, "");
    EXPECT_EQ(pack.PackageName(), "HUB.TEST_PACK");
    EXPECT_EQ(rows.StoredProcName(), "HUB.TEST_PACK.GET_ROWS");
    EXPECT_EQ(keep.StoredProcName(), "DESIGN.TEST_PACK.GET_ROWS");
    EXPECT_EQ(rows.SQL(), "begin\n  HUB.TEST_PACK.GET_ROWS(:P_MIN, :P_DATASET);\nend;");
    // The design-time parameter list and its value came back after the renaming.
    ASSERT_EQ(rows.Params().Count(), 1);
    EXPECT_EQ(rows.ParamByName("P_MIN").AsInteger(), 2);
    // Opening against the fixture with P_MIN = 2 must give two rows, which proves the kept value
    // reached the database.
    rows.Open();
    EXPECT_EQ(rows.RecordCount(), 2);
    query.Open();
    EXPECT_EQ(query.RecordCount(), 3);
    EXPECT_EQ(pack.GetVariable("DIGITS").AsInteger(), 2);
    EXPECT_EQ(keep.Session(), session.get()); // the session reaches tagged components too
}

// When the name already carries the schema, binding does not prepare the procedure again. The list
// keeps one entry, with no P_DATASET added, and the value 3 set just before survives.
TEST_F(SchemaBindingTest, SameNameLeavesTheParametersAlone)
{
    rows.SetStoredProcName("HUB.TEST_PACK.GET_ROWS");
    rows.Params().Add("P_MIN", db::TDataType::dtInteger).SetAsInteger(3);
    fBindToSession(&module, session.get(), "HUB");
    ASSERT_EQ(rows.Params().Count(), 1); // not prepared again: no P_DATASET added
    EXPECT_EQ(rows.ParamByName("P_MIN").AsInteger(), 3);
}

// An empty schema produces one recorded Error box with caption "Error" and no exception. Names
// keep their old prefixes because the check comes before any renaming.
TEST_F(SchemaBindingTest, EmptySchemaIsReportedAndChangesNothing)
{
    TMessageBoxesScope boxes;
    fBindToSession(&module, session.get(), "");
    ASSERT_EQ(boxes.Recorder.Entries.size(), 1u);
    EXPECT_EQ(boxes.Recorder.Entries[0].Kind, TMsgKind::Error);
    EXPECT_EQ(boxes.Recorder.Entries[0].Text, "uOraFunctions.fSetShema: \r\nSchema is not define");
    EXPECT_EQ(boxes.Recorder.Entries[0].Caption, "Error");
    EXPECT_EQ(pack.PackageName(), "xxx.TEST_PACK");
    EXPECT_EQ(rows.StoredProcName(), "xxxx.TEST_PACK.GET_ROWS");
}

// A schema the database lacks raises EDatabaseError, whose text includes both the driver's message
// and the full rewritten name "NOPE.TEST_PACK.GET_ROWS".
TEST_F(SchemaBindingTest, WrongSchemaOrProcedureFailsNamingTheFullName)
{
    try {
        fBindToSession(&module, session.get(), "NOPE");
        ADD_FAILURE() << "no error";
    } catch (const db::EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("schema \"NOPE\" does not exist (NOPE.TEST_PACK.GET_ROWS)"), std::string::npos)
            << e.what();
    }
    // A separate owner isolates the next cases from the fixture's components, so each error can
    // come only from the procedures made here.
    TComponent other(nullptr, "Other");
    TOraStoredProc missing(&other, "ospMissing");
    missing.SetStoredProcName("xxxx.STAT_PACK.GET_NOTHING");
    EXPECT_THROW(fBindToSession(&other, session.get(), "HUB"), db::EDatabaseError);
    TOraStoredProc noDot(&other, "ospNoDot");
    // Tagging the missing procedure excludes it, so the assertion failure that follows can only
    // come from the dotless name "GET_USER".
    missing.SetTag(1);
    noDot.SetStoredProcName("GET_USER");
    EXPECT_THROW(fBindToSession(&other, session.get(), "HUB"), EAssertionFailed);
}

// fIsParamPackAvailable is true for HUB, and fParamPackName accepts the schema in lower case. A
// schema argument carrying SQL text fails with a database error instead of running as a statement.
TEST_F(SchemaBindingTest, ParameterPackageCheckAndStoredProcedureMadeInCode)
{
    EXPECT_TRUE(fIsParamPackAvailable(session.get(), "HUB"));
    EXPECT_EQ(fParamPackName(session.get(), "hub"), "PARAM_PACK");
    EXPECT_THROW(fIsParamPackAvailable(session.get(), "HUB.REQUEST('x'); --"), db::EDatabaseError);
    // The procedure is created as a child of module, named "UserProc", with its prefix rebound to
    // HUB. Run on the session, it returns the session user in capitals, and module finds it under
    // a lower-case name.
    auto user = fCreateStoredProc(&module, "UserProc", "xxxx.GET_USER", session.get(), "HUB");
    user->ExecProc();
    EXPECT_EQ(user->ParamByName("RESULT").AsString(), "OPERATOR");
    EXPECT_EQ(module.FindComponent("userproc"), user.get());
}

} // namespace
} // namespace hub
