// bench_reports: runs each simple list report (create, Prepare, Save) on a processing-centre
// database, each in a child process of its own, and prints its rows, wall time, peak memory and
// workbook size. Without an argument the demo database is generated first (hubdbgen beside this
// program).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ComUnits/uINIConfig.h"
#include "outside/db/OraComponents.h"
#include "outside/rtl/SysUtils.h"
#include "reports/EXLBlackListRep.h"
#include "reports/EXLProblemScoresRep.h"
#include "reports/EXLStatCardRep.h"
#include "reports/EXLTrnAccountRep.h"
#include "reports/uCardService.h"
#include "reports/uEXLBonusInSystem.h"
#include "reports/uEXLCardsInBlackList.h"
#include "reports/uEXLDebtOfClients.h"

namespace fs = std::filesystem;
using namespace hub;

namespace {

// One row of the table: Name labels the printed row and names the workbook (Name + ".xlsx" in the
// work folder), and Create builds the report module on the child's own session.
struct TBenchCase {
    const char* Name;
    std::function<TReportModuleRef(db::TOraSession*)> Create;
};

// The demo run's parameters: the last month of the data, cards not served for two months.
TDateTime kStart = EncodeDate(2026, 11, 1);
// The end is the last second of November 30, so the whole last day falls inside the period that
// RunChild passes to every report.
TDateTime kEnd = EncodeDateTime(2026, 11, 30, 23, 59, 59);

// Creates report module T for the "HUB" schema and lets inputs fill the module's own fields before
// RunChild applies the common settings; a null inputs leaves the module as created.
template <class T>
TReportModuleRef Make(db::TOraSession* session, const std::function<void(T&)>& inputs = nullptr) {
    auto ref = CreateReportModule<T>("HUB", session);
    if (inputs) inputs(*ReportModuleAs<T>(ref));
    return ref;
}

// The order of this list is the order of the printed rows.
std::vector<TBenchCase> Cases() {
    return {
        {"ProblemScores", [](db::TOraSession* s) { return Make<TEXLProblemScores>(s); }},
        {"StatCard", [](db::TOraSession* s) { return Make<TEXLStatCard>(s); }},
        {"CardsInBlackList", [](db::TOraSession* s) { return Make<TEXLCardsInBlackList>(s); }},
        {"DebtOfClients", [](db::TOraSession* s) { return Make<TEXLDebtOfClients>(s); }},
        {"CardService", [](db::TOraSession* s) {
             // The only case with inputs of its own; both dates are set before Prepare reads them.
             return Make<TEXLCardService>(s, [](TEXLCardService& m) {
                 m.DateOf = EncodeDate(2026, 10, 1);
                 m.DistributeDate = EncodeDate(2026, 11, 30);
             });
         }},
        {"BlackList", [](db::TOraSession* s) { return Make<TEXLBlackList>(s); }},
        {"TrnAccount", [](db::TOraSession* s) { return Make<TEXLTrnAccount>(s); }},
        {"BonusInSystem", [](db::TOraSession* s) { return Make<TdmEXLBonusInSystem>(s); }},
    };
}

// Runs one report in this (child) process; writes its row count to the pipe.
int RunChild(const std::string& database, const TBenchCase& c, const fs::path& out, int pipeFd) {
    // Any std::exception ends the child with status 1 before anything is written, so the parent
    // reads nothing and prints "failed".
    try {
        // Each child opens its own session, so no database state passes from one report to the
        // next.
        auto session = db::OpenSession({"sqlite", database, "HUB", "ADMIN"});
        auto ref = c.Create(session.get());
        ref->SetSilent(true);
        ref->SetShowProgress(false);
        ref->SetPeriod(kStart, kEnd);
        ref->SetTitle(c.Name);
        ref->Prepare();
        bool saved = ref->Save((out / (std::string(c.Name) + ".xlsx")).string());
        // The count is read only when the module derives from TEXLBaseRedoRadeReportDM and its
        // dataset is open; otherwise 0 is sent.
        auto* module = dynamic_cast<TEXLBaseRedoRadeReportDM*>(ref.Get());
        int rows = module && module->DS.Active() ? module->DS.RecordCount() : 0;
        // A failed Save sends -1 in place of the count.
        std::string msg = std::to_string(saved ? rows : -1);
        if (write(pipeFd, msg.data(), msg.size()) < 0) return 3;
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", c.Name, e.what());
        return 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    // Named by the process id, so runs side by side keep their files apart; it holds the demo
    // database, the settings and the workbooks, and is removed at the end.
    fs::path work = fs::temp_directory_path() / ("bench_reports-" + std::to_string(getpid()));
    fs::create_directories(work);
    std::string database = argc > 1 ? argv[1] : (work / "demo.sqlite").string();
    if (argc <= 1) {
        std::string gen = ExeFolder() + "/hubdbgen --preset demo --seed 1 --out '" + database + "' >/dev/null";
        if (std::system(gen.c_str()) != 0) {
            std::fprintf(stderr, "bench_reports: could not generate the demo database\n");
            return 2;
        }
    }
    // Set before any fork, so every child inherits it.
    SetSettingsFolder(work.string());
    std::printf("%-18s %9s %10s %12s %12s\n", "report", "rows", "time, s", "peak, MiB", "file, KiB");
    int status = 0;
    for (const auto& c : Cases()) {
        int fds[2];
        if (pipe(fds) != 0) return 2;
        // The clock starts before fork, so the time includes opening the session as well as
        // Prepare and Save.
        auto start = std::chrono::steady_clock::now();
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            // _exit leaves without running the parent's atexit handlers or static destructors in
            // the child.
            _exit(RunChild(database, c, work, fds[1]));
        }
        // With the parent's write end closed, the read below sees end of file once the child exits
        // instead of blocking.
        close(fds[1]);
        int wstatus = 0;
        struct rusage usage {};
        // usage receives this child's resource use; on Linux ru_maxrss is in KiB, hence the
        // division by 1024 for MiB.
        wait4(pid, &wstatus, 0, &usage);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Zero-filled, and the read keeps one byte back, so buf always ends in a terminator.
        char buf[64] = {0};
        ssize_t n = read(fds[0], buf, sizeof buf - 1);
        close(fds[0]);
        // A signal, a non-zero exit status or an empty pipe prints "failed" and makes the program
        // exit with 1.
        bool ok = WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0 && n > 0;
        if (!ok) status = 1;
        std::error_code ec;
        // The error_code overload does not throw; a missing workbook prints as 0.
        auto size = fs::file_size(work / (std::string(c.Name) + ".xlsx"), ec);
        std::printf("%-18s %9s %10.2f %12.1f %12.1f\n", c.Name, ok ? buf : "failed", seconds,
                    usage.ru_maxrss / 1024.0, ec ? 0.0 : size / 1024.0);
    }
    fs::remove_all(work);
    return status;
}
