// Every procedure script of tests/database/cases against the test-preset database.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/database/TProcScript.h"

namespace {

// Collects the stems of the .test files. directory_iterator visits them in no fixed order, so they
// are sorted to keep test names and order stable.
std::vector<std::string> Scripts()
{
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(HUB_CASES_DIR))
        if (e.path().extension() == ".test")
            out.push_back(e.path().stem().string());
    std::sort(out.begin(), out.end());
    return out;
}

class TProcedureScript : public ::testing::TestWithParam<std::string> {};

TEST_P(TProcedureScript, Passes)
{
    // Every failure becomes its own ADD_FAILURE, so one run of a script reports all its failures,
    // not just the first.
    auto faults = hub::dbtest::RunProcScript(std::string(HUB_CASES_DIR) + "/" + GetParam() + ".test", HUB_TEST_DB);
    for (const auto& f : faults)
        ADD_FAILURE() << f;
}

INSTANTIATE_TEST_SUITE_P(Database, TProcedureScript, ::testing::ValuesIn(Scripts()),
                         [](const auto& info) { return info.param; });

} // namespace
