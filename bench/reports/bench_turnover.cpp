// bench_turnover: the turnover by goods category over a month against its procedure alone. Each
// run happens in a child process of its own: first the procedure (opened and read to its end), then
// the report (create, Prepare, build, save). Prints wall time and peak memory of both, the ratio of
// the times, the output cells (the used rectangle of the built sheet) and the peak bytes per output
// cell, in total and above the procedure's own peak. Without an argument the demo database is
// generated first (hubdbgen beside this program); `bench_turnover /work/large.sqlite` measures the
// large one.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "ComUnits/uINIConfig.h"
#include "outside/db/OraComponents.h"
#include "outside/rtl/SysUtils.h"
#include "reports/uEXLTurnoverByCategory.h"

namespace fs = std::filesystem;
using namespace hub;

namespace {

// The last month of the generated data.
const TDateTime kStart = EncodeDate(2026, 11, 1);
const TDateTime kEnd = EncodeDateTime(2026, 11, 30, 23, 59, 59);

struct TRun {
    bool Ok = false;
    double Seconds = 0;
    double PeakMiB = 0;
    long long Rows = 0, Cells = 0;
};

// Runs fn in a child process; fn writes two numbers into the pipe.
TRun InChild(const std::function<int(int fd)>& fn) {
    TRun run;
    int fds[2];
    if (pipe(fds) != 0) return run;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        _exit(fn(fds[1]));
    }
    close(fds[1]);
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.PeakMiB = usage.ru_maxrss / 1024.0;
    char buf[128] = {0};
    ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    run.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && n > 0 &&
             std::sscanf(buf, "%lld %lld", &run.Rows, &run.Cells) == 2;
    return run;
}

int Report(int fd, const std::string& text) { return write(fd, text.data(), text.size()) < 0 ? 3 : 0; }

} // namespace

int main(int argc, char** argv) {
    fs::path work = fs::temp_directory_path() / ("bench_turnover-" + std::to_string(getpid()));
    fs::create_directories(work);
    std::string database = argc > 1 ? argv[1] : (work / "demo.sqlite").string();
    if (argc <= 1) {
        std::string gen = ExeFolder() + "/hubdbgen --preset demo --seed 1 --out '" + database + "' >/dev/null";
        if (std::system(gen.c_str()) != 0) {
            std::fprintf(stderr, "bench_turnover: could not generate the demo database\n");
            return 2;
        }
    }
    SetSettingsFolder(work.string());

    TRun proc = InChild([&](int fd) {
        try {
            auto session = db::OpenSession({"sqlite", database, "HUB", "ADMIN"});
            db::TOraStoredProc sp;
            sp.SetSession(session.get());
            sp.SetStoredProcName("HUB.STAT_PACK.GET_TURNOVER_BY_CATEGORY");
            sp.PrepareSQL();
            sp.ParamByName("P_DATE_OF_START").SetAsDateTime(kStart);
            sp.ParamByName("P_DATE_OF_END").SetAsDateTime(kEnd);
            sp.Open();
            long long rows = 0;
            double check = 0;
            for (sp.First(); !sp.Eof(); sp.Next(), ++rows) check += sp.FieldByName("SUMWDISC").AsFloat();
            return Report(fd, std::to_string(rows) + " " + (check >= 0 ? "0" : "1"));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "procedure: %s\n", e.what());
            return 1;
        }
    });

    TRun report = InChild([&](int fd) {
        try {
            auto session = db::OpenSession({"sqlite", database, "HUB", "ADMIN"});
            TReportModuleRef ref = CreateReportModule<TEXLTurnoverByCategory>("HUB", session.get());
            auto* m = ReportModuleAs<TEXLTurnoverByCategory>(ref);
            ref->SetSilent(true);
            ref->SetShowProgress(false);
            ref->SetPeriod(kStart, kEnd);
            ref->SetTitle("TurnoverByCategory");
            ref->Prepare();
            if (!ref->Save((work / "TurnoverByCategory.xlsx").string())) return 4;
            auto dim = m->EXLRptMain.ResultSheet()->Dimension();
            long long cells = static_cast<long long>(dim.Rows()) * dim.Columns();
            return Report(fd, std::to_string(m->DS.RecordCount()) + " " + std::to_string(cells));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "report: %s\n", e.what());
            return 1;
        }
    });

    std::error_code ec;
    auto size = fs::file_size(work / "TurnoverByCategory.xlsx", ec);
    std::printf("%-22s %10s %10s %12s %12s\n", "run", "rows", "time, s", "peak, MiB", "cells");
    std::printf("%-22s %10lld %10.2f %12.1f %12s\n", "procedure alone", proc.Rows, proc.Seconds, proc.PeakMiB, "");
    std::printf("%-22s %10lld %10.2f %12.1f %12lld\n", "report (build, save)", report.Rows, report.Seconds,
                report.PeakMiB, report.Cells);
    if (proc.Ok && report.Ok && proc.Seconds > 0 && report.Cells > 0) {
        std::printf("time ratio report/procedure: %.2f (at most 2)\n", report.Seconds / proc.Seconds);
        std::printf("peak bytes per output cell: %.0f in all, %.0f above the procedure's peak (below 100); "
                    "workbook %.1f KiB\n",
                    report.PeakMiB * 1048576.0 / report.Cells,
                    (report.PeakMiB - proc.PeakMiB) * 1048576.0 / report.Cells, ec ? 0.0 : size / 1024.0);
    }
    fs::remove_all(work);
    return proc.Ok && report.Ok ? 0 : 1;
}
