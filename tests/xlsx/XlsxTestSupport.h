// Helpers of the filler tests: templates written from a few lines, and workbooks read back by our
// reader and by openpyxl for comparison.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "outside/rtl/DateUtils.h"
#include "outside/rtl/SysUtils.h"
#include "outside/xlsx/Workbook.h"

namespace hub::test {

namespace fs = std::filesystem;

// A fresh folder per test, removed afterwards.
class TTempDir {
public:
    TTempDir() {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char &c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        path_ = fs::temp_directory_path() / ("hubxlsx_" + name + "_" + std::to_string(::getpid()));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TTempDir() {
        // HUB_KEEP_TEST_FILES=1 keeps the workbooks for a look in a spreadsheet program.
        if (std::getenv("HUB_KEEP_TEST_FILES")) return;
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string File(const std::string &name) const { return (path_ / name).string(); }
    const fs::path &Path() const { return path_; }

private:
    fs::path path_;
};

// One template sheet described by cells ("A1" -> text; a text starting with "=" is a formula, a
// number text stays text unless given as number).
struct TTemplateCell {
    std::string Ref;
    Variant Value;
};

inline std::unique_ptr<xlsx::TWorkbook> MakeTemplateBook(const std::string &sheetName,
                                                         const std::vector<TTemplateCell> &cells,
                                                         const std::vector<std::string> &merges = {}) {
    auto book = std::make_unique<xlsx::TWorkbook>();
    xlsx::TWorksheet &s = book->AddSheet(sheetName);
    for (const auto &c : cells) {
        int row, col;
        if (!xlsx::ParseCell(c.Ref, row, col))
            throw Exception("bad test cell " + c.Ref);
        s.SetValue(row, col, c.Value);
    }
    for (const auto &m : merges)
        s.Range(m).Merge();
    return book;
}

inline void SaveTemplate(const xlsx::TWorkbook &book, const std::string &path) {
    book.SaveAs(path);
}

// "Sheet\tA1" -> "kind\tvalue" (kinds: n number, s text, b boolean, d date, f formula), plus merges.
using TReadBack = std::map<std::string, std::string>;

inline std::string NumberKey(double d) {
    std::ostringstream ss;
    ss.precision(15);
    ss << d;
    return ss.str();
}

inline TReadBack ReadBackOurs(const std::string &path) {
    TReadBack out;
    auto book = xlsx::TWorkbook::Open(path);
    for (int i = 0; i < book->SheetCount(); ++i) {
        xlsx::TWorksheet &s = book->Sheet(i);
        for (int row = 1; row <= s.RowCount(); ++row)
            for (const xlsx::TCell &c : s.RowCells(row)) {
                std::string key = s.Name() + "\t" + xlsx::CellName(row, c.Col);
                Variant v = s.Value(row, c.Col);
                switch (c.Kind) {
                case xlsx::TCellKind::Empty:
                    break;
                case xlsx::TCellKind::Formula:
                    out[key] = "f\t" + s.Formula(row, c.Col).substr(1);
                    break;
                case xlsx::TCellKind::Boolean:
                    out[key] = std::string("b\t") + (c.Num != 0 ? "1" : "0");
                    break;
                case xlsx::TCellKind::String:
                case xlsx::TCellKind::Error:
                    out[key] = "s\t" + StringReplaceAll(v.AsString(), "\n", "\\n");
                    break;
                case xlsx::TCellKind::Number:
                    if (v.IsDate())
                        out[key] = "d\t" + StringReplaceAll(DateTimeToIso(v.AsDateTime()), " ", "T");
                    else
                        out[key] = "n\t" + NumberKey(c.Num);
                    break;
                }
            }
        for (const auto &m : s.Merges())
            out[s.Name() + "\tmerge\t" + xlsx::RangeName(m)] = "";
    }
    return out;
}

// Runs openpyxl; the check of content types and relationships fails the test on its own.
inline TReadBack ReadBackOpenpyxl(const std::string &path) {
    std::string cmd = "/usr/bin/python3 " HUB_XLSX_TEST_DIR "/check_workbook.py '" + path + "' 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        text.append(buf, n);
    int rc = pclose(p);
    EXPECT_EQ(rc, 0) << "openpyxl check of " << path << ":\n" << text;
    TReadBack out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        auto parts = SplitString(line, '\t');
        if (parts.size() == 4 && parts[1] == "chart") {
            out["chart\t" + parts[0] + "\t" + parts[2] + "\t" + parts[3]] = "";
        } else if (parts.size() == 3 && parts[1] == "merge") {
            out[parts[0] + "\tmerge\t" + parts[2]] = "";
        } else if (parts.size() == 4) {
            std::string value = parts[3];
            if (parts[2] == "n")
                value = NumberKey(std::stod(value));
            if (parts[2] == "d" && value.size() == 10)
                value += "T00:00:00";
            out[parts[0] + "\t" + parts[1]] = parts[2] + "\t" + value;
        }
    }
    return out;
}

// Both readers see the same cells and merges.
inline TReadBack ExpectSameReadBack(const std::string &path) {
    TReadBack ours = ReadBackOurs(path);
    TReadBack theirs = ReadBackOpenpyxl(path);
    // Charts only openpyxl lists; they are handed back with our cells.
    TReadBack charts;
    for (auto it = theirs.begin(); it != theirs.end();)
        if (it->first.rfind("chart\t", 0) == 0) {
            charts.insert(*it);
            it = theirs.erase(it);
        } else {
            ++it;
        }
    EXPECT_EQ(ours, theirs) << "our reader and openpyxl differ on " << path;
    ours.insert(charts.begin(), charts.end());
    return ours;
}

inline std::string At(const TReadBack &rb, const std::string &sheet, const std::string &cell) {
    auto it = rb.find(sheet + "\t" + cell);
    return it == rb.end() ? "" : it->second;
}

} // namespace hub::test
