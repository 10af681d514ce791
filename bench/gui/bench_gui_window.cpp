// Opening the desktop report window on the demo database: the plug-in loaded as the console loads
// it, InitServiceForm (window model, rights of every report, the desktop view), Show, and the
// window drawn. Prints each opening and the median; exits 1 when the median reaches one second.
// Without an argument the demo database is generated first (hubdbgen beside this program).
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "console/uConsoleHost.h"
#include "outside/db/OraComponents.h"
#include "outside/rtl/SysUtils.h"

namespace fs = std::filesystem;
using namespace hub;

namespace {
std::string ExeFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}
} // namespace

int main(int argc, char **argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The off-screen platform's notes about window-manager hints it ignores stay out of the output.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type == QtDebugMsg || text.startsWith("This plugin does not support") ||
            text.startsWith("QStandardPaths"))
            return;
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    });
    fs::path work = fs::temp_directory_path() / ("bench_gui_window-" + std::to_string(getpid()));
    fs::create_directories(work);
    std::string database = argc > 1 ? argv[1] : (work / "demo.sqlite").string();
    if (argc <= 1) {
        std::string gen =
            ExeFolder() + "/hubdbgen --preset demo --seed 1 --out '" + database + "' >/dev/null";
        if (std::system(gen.c_str()) != 0) {
            std::fprintf(stderr, "bench_gui_window: could not generate the demo database\n");
            return 2;
        }
    }
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    console::TPluginLibrary plugin(ExeFolder() + "/RepRedoRade_Hub.so");
    auto session = db::OpenSession({"sqlite", database, "HUB", "ADMIN"});
    console::TConsoleHost host(console::TConsoleIdentity{}, session.get());
    const char *serviceId = plugin.GetServiceList()[0];

    std::vector<double> seconds;
    for (int run = 0; run < 7; ++run) {
        auto start = std::chrono::steady_clock::now();
        console::IServiceForm *form = plugin.InitServiceForm(serviceId, "", &host);
        form->Show();
        QWidget *window = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == "RedoRade_Hub" && w->isVisible())
                window = w;
        while (window && !(window->windowHandle() && window->windowHandle()->isExposed()))
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        QApplication::processEvents();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (window == nullptr) {
            std::fprintf(stderr, "bench_gui_window: the plug-in showed no window\n");
            return 2;
        }
        form->Close();
        QApplication::processEvents();
        seconds.push_back(s);
        std::printf("opening %d: %.3f s\n", run + 1, s);
    }
    std::sort(seconds.begin(), seconds.end());
    double median = seconds[seconds.size() / 2];
    std::printf("window opened in %.3f s (median of %zu, best %.3f s, worst %.3f s); target below 1 s\n",
                median, seconds.size(), seconds.front(), seconds.back());
    std::error_code ec;
    fs::remove_all(work, ec);
    return median < 1.0 ? 0 : 1;
}
