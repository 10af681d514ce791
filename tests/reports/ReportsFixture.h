// The fixture of the report tests: a copy of the test database with distinct decimal places, a
// module factory with a period over the whole data, saving, and reading a workbook back with our
// reader and with openpyxl. Each test file of a report family includes it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "ComUnits/uINIConfig.h"
#include "outside/db/OraComponents.h"
#include "outside/rtl/Dialogs.h"
#include "outside/rtl/SysUtils.h"
#include "outside/rtl/Texts.h"
#include "outside/texts/uResourcePack.h"
#include "outside/xlsx/Workbook.h"
#include "outside/xlsx/Zip.h"
#include "FormReposit/EXLBasePDComReport.h"

namespace fs = std::filesystem;

// One fixture class for every test file (a suite name must always mean the same class).
namespace hub {

// One cell as openpyxl read it.
struct TPyCell {
    char Kind = 0; // n number, s text, f formula, d date (its serial day number)
    std::string Value;
    std::string Format;
};

struct TPySheet {
    std::string Name;
    std::map<std::string, TPyCell> Cells;
};

inline TPySheet ReadWithOpenpyxl(const std::string& path) {
    std::string cmd = "/usr/bin/python3 " HUB_READBACK_SCRIPT " '" + path + "' 2>&1";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run openpyxl");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    int rc = pclose(pipe);
    if (rc != 0) throw std::runtime_error("openpyxl failed on " + path + ":\n" + out);
    TPySheet sheet;
    for (const auto& line : SplitString(out, '\n')) {
        if (line.empty()) continue;
        auto parts = SplitString(line, '\t');
        if (parts[0] == "SHEET") {
            sheet.Name = parts.size() > 1 ? parts[1] : "";
            continue;
        }
        if (parts.size() < 4) throw std::runtime_error("bad openpyxl line: " + line);
        sheet.Cells[parts[0]] = TPyCell{parts[1][0], parts[2], parts[3]};
    }
    return sheet;
}

// The test database copied for the suite, with distinct decimal places for amounts (2), currency
// (1) and cost (3), so the number format kinds can be told apart.
class TReportsTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new fs::path(fs::temp_directory_path() / ("hubreports-" + std::to_string(getpid())));
        fs::create_directories(*folder_);
        std::string dbPath = (*folder_ / "hub.sqlite").string();
        fs::copy_file(HUB_TEST_DB, dbPath, fs::copy_options::overwrite_existing);
        session_ = db::OpenSession({"sqlite", dbPath, "HUB", "ADMIN"}).release();
        for (auto [name, value] : {std::pair{"DIGITS_AFTER_POINT_AMOUNT", "2"},
                                   {"DIGITS_AFTER_POINT_CURRENCY", "1"}, {"DIGITS_AFTER_POINT_COST", "3"}}) {
            db::TOraQuery q;
            q.SetSession(session_);
            q.SetSQL("UPDATE HUB.SYS_PARAMS SET VALUE = :V WHERE NAME = :N");
            q.ParamByName("V").SetAsString(value);
            q.ParamByName("N").SetAsString(name);
            q.Execute();
        }
        session_->Commit();
        SetSettingsFolder(folder_->string());
    }
    static void TearDownTestSuite() {
        delete session_;
        SetSettingsFolder("");
        fs::remove_all(*folder_);
        delete folder_;
    }

    void SetUp() override { SetInterfaceLanguage(TInterfaceLanguage::Russian); }

    // Creates a module of the class, quiet and without progress, with a period of the whole data.
    template <class T>
    TReportModuleRef Create(T*& module) {
        TReportModuleRef ref = CreateReportModule<T>("HUB", session_);
        module = ReportModuleAs<T>(ref);
        ref->SetSilent(true);
        ref->SetShowProgress(false);
        ref->SetPeriod(EncodeDate(2020, 1, 1), EncodeDateTime(2030, 12, 31, 23, 59, 59));
        ref->SetTitle(module->Name());
        return ref;
    }

    // Prepares and saves; returns the saved path.
    std::string PrepareAndSave(TReportModuleRef& ref, const std::string& fileName) {
        ref->Prepare();
        EXPECT_TRUE(ref->IsPrepared());
        std::string target = (*folder_ / fileName).string();
        EXPECT_TRUE(ref->Save(target)) << fileName;
        EXPECT_EQ(ref->GetSavedFileName(), target);
        // HUB_REPORTS_KEEP names a folder that receives a copy of every saved workbook, for a look.
        if (const char* keep = getenv("HUB_REPORTS_KEEP"))
            fs::copy_file(target, fs::path(keep) / fileName, fs::copy_options::overwrite_existing);
        return target;
    }

    // Reads the saved workbook with our reader and with openpyxl and checks that both see the same
    // values in every cell; returns our reader's workbook.
    std::unique_ptr<xlsx::TWorkbook> ReadBack(const std::string& path, const std::string& sheetName) {
        auto book = xlsx::TWorkbook::Open(path);
        auto& sheet = book->Sheet(0);
        EXPECT_EQ(sheet.Name(), sheetName);
        TPySheet py = ReadWithOpenpyxl(path);
        EXPECT_EQ(py.Name, sheetName);
        for (const auto& [address, cell] : py.Cells) {
            auto value = sheet.Range(address).Value();
            if (cell.Kind == 'n') {
                EXPECT_TRUE(value.IsNumeric()) << address;
                if (value.IsNumeric()) {
                    EXPECT_NEAR(value.AsFloat(), std::stod(cell.Value), 1e-9) << address;
                }
            } else if (cell.Kind == 'd') {
                EXPECT_TRUE(value.IsDate()) << address;
                EXPECT_NEAR(value.AsDateTime(), std::stod(cell.Value), 1e-9) << address;
            } else if (cell.Kind == 's') {
                EXPECT_EQ(StringReplaceAll(StringReplaceAll(value.AsString(), "\n", "\\n"), "\t", "\\t"), cell.Value)
                    << address;
            }
        }
        lastPy_ = std::move(py);
        return book;
    }

    // Rows of the cursor of a procedure called directly.
    std::unique_ptr<db::TOraStoredProc> OpenProc(const std::string& name) {
        auto proc = std::make_unique<db::TOraStoredProc>();
        proc->SetSession(session_);
        proc->SetStoredProcName("HUB.STAT_PACK." + name);
        proc->PrepareSQL();
        return proc;
    }

    static std::string Text(xlsx::TWorksheet& s, const std::string& a) { return s.Range(a).Value().IsEmptyOrNull() ? "" : s.Range(a).Value().AsString(); }
    static double Number(xlsx::TWorksheet& s, const std::string& a) { return s.Range(a).Value().AsFloat(); }
    static std::string Fmt(const std::string& a) {
        auto it = lastPy_.Cells.find(a);
        return it == lastPy_.Cells.end() ? "" : it->second.Format;
    }

    static inline fs::path* folder_ = nullptr;
    static inline db::TOraSession* session_ = nullptr;
    static inline TPySheet lastPy_;
};

// The chart part of a saved workbook, or "" without one.
inline std::string ChartXml(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    xlsx::TZipReader zip(data, path);
    return zip.Has("xl/charts/chart1.xml") ? zip.Read("xl/charts/chart1.xml") : "";
}

} // namespace hub
