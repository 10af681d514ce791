// The generator's guarantees: the same preset and seed give the same file, bad options are refused
// with a message, and the routine catalogue check finds bodies that do not match their declarations.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <unistd.h>

#include "database/generator/TRoutineCatalogue.h"

namespace {

namespace fs = std::filesystem;

struct TRun {
    int Code;
    std::string Output;
};

TRun RunGenerator(const std::string& args)
{
    // The arguments go through the shell as they are, so every path handed in must hold no blanks
    // or shell characters. The trailing 2>&1 sends the generator's error messages into the
    // captured Output, where the option tests look for them.
    std::string cmd = std::string(HUB_DBGEN) + " " + args + " 2>&1";
    // Code keeps 0 only until pclose reports; a run the generator does not end with a normal exit
    // is reported as -1 by the WIFEXITED test below.
    TRun run{0, ""};
    FILE* p = popen(cmd.c_str(), "r");
    char buf[512];
    // fgets reads at most 511 bytes at a time, and each piece is appended in order, so long lines
    // and long output arrive whole.
    while (p && fgets(buf, sizeof buf, p))
        run.Output += buf;
    // pclose waits for the generator and gives its wait status, which WIFEXITED and WEXITSTATUS
    // decode into an exit code.
    int status = p ? pclose(p) : -1;
    run.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string ReadAll(const fs::path& p)
{
    // A file that cannot be opened reads as an empty string, so the non-empty check in the
    // determinism test catches a missing output.
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TGenerator : public ::testing::Test {
protected:
    // The folder name carries the process id, so test processes that run at the same time do not
    // share files; TearDown removes the folder with everything in it.
    fs::path dir = fs::temp_directory_path() / ("hubdbgen-test-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
};

// Seed 7 twice must give byte-identical files, and seed 8 must give different bytes. The last
// check requires that no "<out>.building" file is left beside a finished output.
TEST_F(TGenerator, SamePresetAndSeedGiveTheSameFile)
{
    auto a = dir / "a.sqlite", b = dir / "b.sqlite", c = dir / "c.sqlite";
    ASSERT_EQ(RunGenerator("--preset test --seed 7 --out " + a.string()).Code, 0);
    ASSERT_EQ(RunGenerator("--preset test --seed 7 --out " + b.string()).Code, 0);
    ASSERT_EQ(RunGenerator("--preset test --seed 8 --out " + c.string()).Code, 0);
    std::string da = ReadAll(a);
    EXPECT_FALSE(da.empty());
    EXPECT_EQ(da, ReadAll(b));
    EXPECT_NE(da, ReadAll(c));
    EXPECT_FALSE(fs::exists(a.string() + ".building"));
}

TEST_F(TGenerator, BadOptionsAreRefusedAndLeaveNoFile)
{
    struct TCase {
        std::string Args, Message;
        int Code;
    };
    auto out = (dir / "x.sqlite").string();
    // Exit code 2 marks a malformed or unknown option, and 1 a preset or destination that cannot
    // be used. Each Message only has to appear somewhere in the printed output.
    const TCase cases[] = {
        {"--preset huge --out " + out, "unknown preset \"huge\"", 1},
        {"--preset test --seed -3 --out " + out, "--seed \"-3\"", 2},
        {"--preset test --seed 12abc --out " + out, "--seed \"12abc\"", 2},
        {"--preset test --frobnicate --out " + out, "unknown option \"--frobnicate\"", 2},
        {"--preset test --out " + (dir / "no-such-folder" / "x.sqlite").string(), "no-such-folder", 1},
    };
    for (const auto& c : cases) {
        TRun r = RunGenerator(c.Args);
        EXPECT_EQ(r.Code, c.Code) << c.Args;
        EXPECT_NE(r.Output.find(c.Message), std::string::npos) << c.Args << " printed: " << r.Output;
        // All cases share one output path, so this check after every case shows that a refused run
        // leaves no file, not even a partial one.
        EXPECT_FALSE(fs::exists(out)) << c.Args;
    }
}

// Catalogue check: each body is prepared against a small schema and compared with its declarations.
struct TCatalogueCase {
    // Also the test name through the instantiation lambda, so each Name must be unique and a valid
    // identifier.
    const char* Name;
    const char* Text;
    const char* Fault; // "" when the routine is sound
};

// Lets gtest print a failing case by its name instead of the raw bytes of the struct.
void PrintTo(const TCatalogueCase& c, std::ostream* os) { *os << c.Name; }

class TCatalogueCheck : public ::testing::TestWithParam<TCatalogueCase> {};

TEST_P(TCatalogueCheck, FindsTheFault)
{
    sqlite3* db = nullptr;
    // Each case gets a fresh in-memory database, so routines installed by one case never meet
    // another.
    sqlite3_open(":memory:", &db);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> guard(db, sqlite3_close);
    // The driver functions are registered before any body is prepared, and table T (A INTEGER, B
    // TEXT) is the schema the case bodies are checked against.
    hub::dbgen::RegisterDriverFunctions(db, "admin", "2026-11-30 23:59:59");
    hub::dbgen::ExecSql(db, "CREATE TABLE T (A INTEGER, B TEXT)", "schema");
    hub::dbgen::CreateCatalogueTables(db);
    hub::dbgen::TRoutineCatalogue cat;
    std::string error;
    // Parse, Install and Check run in this order. The first exception ends the sequence and its
    // message becomes the result; no exception leaves it empty.
    try {
        cat.Parse("case.sql", GetParam().Text);
        cat.Install(db);
        cat.Check(db);
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (std::string(GetParam().Fault).empty())
        EXPECT_EQ(error, "");
    else
        EXPECT_NE(error.find(GetParam().Fault), std::string::npos) << "got: " << error;
}

const TCatalogueCase kCatalogueCases[] = {
    {"Sound",
     "--@routine P.R PROCEDURE\n--@description d\n--@param P_A INTEGER IN\n--@param P_C CURSOR OUT\n"
     "--@col A INTEGER\n--@col B STRING 10\n--@step P_C\nSELECT A, B FROM T WHERE A = :P_A\n",
     ""},
    {"UnknownParameter",
     "--@routine P.R PROCEDURE\n--@description d\n--@param P_C CURSOR OUT\n--@col A INTEGER\n"
     "--@step P_C\nSELECT A FROM T WHERE A = :P_X\n",
     ":P_X is not a parameter"},
    {"CursorColumnsDiffer",
     "--@routine P.R PROCEDURE\n--@description d\n--@param P_C CURSOR OUT\n--@col A INTEGER\n--@col C STRING\n"
     "--@step P_C\nSELECT A, B FROM T\n",
     "returns (A,B) but declares (A,C)"},
    {"TargetIsNoOutput",
     "--@routine P.R PROCEDURE\n--@description d\n--@param P_A INTEGER IN\n--@step P_A\nSELECT 1\n",
     "step target P_A is not an output"},
    {"BadSql", "--@routine P.R PROCEDURE\n--@description d\n--@step\nDELETE FROM NO_SUCH\n", "no such table: NO_SUCH"},
    {"TwoStatements", "--@routine P.R PROCEDURE\n--@description d\n--@step\nDELETE FROM T; DELETE FROM T\n",
     "more than one statement"},
    {"NoDescription", "--@routine P.R PROCEDURE\n--@step\nDELETE FROM T\n", "no --@description"},
    {"UnknownDirective", "--@routine P.R PROCEDURE\n--@descr d\n", "case.sql:2: unknown directive --@descr"},
    {"FunctionWithoutType", "--@routine P.F FUNCTION\n", "case.sql:1: function P.F needs a result type"},
    {"CursorWithoutColumns",
     "--@routine P.R PROCEDURE\n--@description d\n--@param P_C CURSOR OUT\n--@step\nDELETE FROM T\n",
     "cursor P_C lacks its columns or its step"},
    {"DeclaredTwice",
     "--@routine P.R PROCEDURE\n--@description d\n--@step\nDELETE FROM T\n"
     "--@routine P.R PROCEDURE\n--@description d\n--@step\nDELETE FROM T\n",
     "declared twice"},
};

INSTANTIATE_TEST_SUITE_P(Routines, TCatalogueCheck, ::testing::ValuesIn(kCatalogueCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
