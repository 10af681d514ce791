// bench_cardtrnday: card transactions by day (report 5) over one month of a processing-centre
// database, against its procedure alone. Each run is a child process of its own: the procedure
// called and every row read; the report prepared and saved, in the normal mode and in the
// totals-only mode. Prints rows, output cells, wall and CPU time, peak memory, the peak's growth
// over the procedure run per output cell, and the ratio of the report's time to the procedure's.
// Usage: bench_cardtrnday [DATABASE [YYYY-MM [NUM_TRN]]]; without a database the demo preset is
// generated first (hubdbgen beside this program). The figures for the `large` preset are in
// reports/README.md.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ComUnits/uINIConfig.h"
#include "outside/db/OraComponents.h"
#include "outside/rtl/DateUtils.h"
#include "outside/rtl/SysUtils.h"
#include "reports/EXLCardTrnDayRep.h"

namespace fs = std::filesystem;
using namespace hub;

namespace {

enum class TRun { Procedure, Report, Totals };

struct TResult {
    long long Rows = -1;
    long long Cells = 0;
};

// Cells of the built sheet (every written cell, captions and totals included).
long long CountCells(xlsx::TWorksheet& sheet) {
    long long n = 0;
    for (int r = 1; r <= sheet.RowCount(); ++r) n += static_cast<long long>(sheet.RowCells(r).size());
    return n;
}

TResult RunChild(const std::string& database, TRun run, TDateTime start, TDateTime end, int numTrn,
                 const fs::path& out) {
    auto session = db::OpenSession({"sqlite", database, "HUB", "ADMIN"});
    TResult result;
    if (run == TRun::Procedure) {
        db::TOraStoredProc proc;
        proc.SetSession(session.get());
        proc.SetStoredProcName("HUB.STAT_PACK.GET_CARD_TRN_DAY");
        proc.PrepareSQL();
        proc.ParamByName("PDATEOFSTART").SetAsDateTime(start);
        proc.ParamByName("PDATEOFEND").SetAsDateTime(end);
        proc.ParamByName("PNUM_TRN").SetAsInteger(numTrn);
        proc.ParamByName("PRETURN").SetAsInteger(0);
        proc.ParamByName("P_ALLTRN").SetAsInteger(0);
        proc.ParamByName("P_CLIENT_FILTER").SetAsInteger(0);
        proc.Open();
        result.Rows = 0;
        for (proc.First(); !proc.Eof(); proc.Next()) ++result.Rows;
        return result;
    }
    auto ref = CreateReportModule<TEXLCardTrnDay>("HUB", session.get());
    auto* m = ReportModuleAs<TEXLCardTrnDay>(ref);
    ref->SetSilent(true);
    ref->SetShowProgress(false);
    ref->SetPeriod(start, end);
    ref->SetTitle("CardTrnDay");
    m->NumTrn = numTrn;
    m->Client = true;
    m->SetResOnly(run == TRun::Totals);
    ref->Prepare();
    if (!ref->Save((out / (run == TRun::Totals ? "CardTrnDayTotals.xlsx" : "CardTrnDay.xlsx")).string())) return result;
    result.Rows = m->DS.RecordCount();
    if (xlsx::TWorksheet* sheet = m->EXLRptMain.ResultSheet()) result.Cells = CountCells(*sheet);
    if (xlsx::TWorkbook* book = m->EXLRptMain.ResultWorkbook())
        for (int i = 1; i < book->SheetCount(); ++i) result.Cells += CountCells(book->Sheet(i));
    return result;
}

struct TMeasure {
    bool Ok = false;
    TResult Result;
    double Wall = 0, Cpu = 0, PeakMiB = 0;
};

TMeasure Measure(const std::string& database, TRun run, TDateTime start, TDateTime end, int numTrn,
                 const fs::path& out) {
    TMeasure m;
    int fds[2];
    if (pipe(fds) != 0) return m;
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        try {
            TResult r = RunChild(database, run, start, end, numTrn, out);
            if (write(fds[1], &r, sizeof r) != sizeof r) _exit(3);
            _exit(r.Rows < 0 ? 1 : 0);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_cardtrnday: %s\n", e.what());
            _exit(1);
        }
    }
    close(fds[1]);
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    m.Wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    m.Cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    m.PeakMiB = usage.ru_maxrss / 1024.0;
    m.Ok = read(fds[0], &m.Result, sizeof m.Result) == sizeof m.Result && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
    close(fds[0]);
    return m;
}

} // namespace

int main(int argc, char** argv) {
    fs::path work = fs::temp_directory_path() / ("bench_cardtrnday-" + std::to_string(getpid()));
    fs::create_directories(work);
    std::string database = argc > 1 ? argv[1] : (work / "demo.sqlite").string();
    int year = 2026, month = 11;
    if (argc > 2 && std::sscanf(argv[2], "%d-%d", &year, &month) != 2) {
        std::fprintf(stderr, "bench_cardtrnday: month \"%s\" is not YYYY-MM\n", argv[2]);
        return 2;
    }
    int numTrn = argc > 3 ? std::atoi(argv[3]) : 0;
    if (argc <= 1) {
        std::string gen = ExeFolder() + "/hubdbgen --preset demo --seed 1 --out '" + database + "' >/dev/null";
        if (std::system(gen.c_str()) != 0) {
            std::fprintf(stderr, "bench_cardtrnday: could not generate the demo database\n");
            return 2;
        }
    }
    SetSettingsFolder(work.string());
    TDateTime start = EncodeDate(year, month, 1);
    TDateTime end = EndOfTheDay(IncMonth(start, 1) - 1);

    std::printf("card transactions by day, %04d-%02d, more than %d a day\n", year, month, numTrn);
    // "x proc": CPU time of the whole run over the procedure's; "build x proc": the same for what
    // the report adds (copying the rows, building and saving the workbook).
    std::printf("%-20s %9s %11s %9s %9s %10s %12s %8s %13s\n", "run", "rows", "cells", "wall, s", "cpu, s",
                "peak, MiB", "B/cell over", "x proc", "build x proc");
    int status = 0;
    TMeasure proc = Measure(database, TRun::Procedure, start, end, numTrn, work);
    if (!proc.Ok) status = 1;
    std::printf("%-20s %9lld %11s %9.2f %9.2f %10.1f %12s %8s %13s\n", "procedure alone", proc.Result.Rows, "-",
                proc.Wall, proc.Cpu, proc.PeakMiB, "-", "1.00", "-");
    for (auto [name, run] : {std::pair{"report, normal", TRun::Report}, std::pair{"report, totals only", TRun::Totals}}) {
        TMeasure m = Measure(database, run, start, end, numTrn, work);
        if (!m.Ok) {
            std::printf("%-20s failed\n", name);
            status = 1;
            continue;
        }
        double perCell =
            m.Result.Cells > 0 ? (m.PeakMiB - proc.PeakMiB) * 1024.0 * 1024.0 / static_cast<double>(m.Result.Cells) : 0;
        std::printf("%-20s %9lld %11lld %9.2f %9.2f %10.1f %12.1f %8.2f %13.2f\n", name, m.Result.Rows, m.Result.Cells,
                    m.Wall, m.Cpu, m.PeakMiB, perCell, proc.Cpu > 0 ? m.Cpu / proc.Cpu : 0.0,
                    proc.Cpu > 0 ? (m.Cpu - proc.Cpu) / proc.Cpu : 0.0);
    }
    fs::remove_all(work);
    return status;
}
