/*
 * Builds a Qt console window that lists the plug-in's services with their reports, and opens one
 * service's form through the plug-in's InitServiceForm. The form is given a callback that forwards
 * close notifications to the host. RunConsoleGui either runs the interactive event loop or, when a
 * screenshot path is given, does a one-shot run: it opens the form, optionally selects a report
 * row, waits for the window to be exposed, grabs it into a PNG and returns. The callback's Open
 * pointer is the state shared by every step. It is set when a form is shown and cleared when the
 * plug-in reports a close. It decides whether opening raises the existing window or creates a new
 * form, and whether a form is closed on the way out.
 */
#include "console/uConsoleGui.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QListWidget>
#include <QMainWindow>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

#include "outside/rtl/SysUtils.h"
#include "outside/rtl/Texts.h"
#include "outside/texts/uResourcePack.h"

namespace hub::console {

namespace {

// A null pointer becomes an empty string, and the converted bytes are passed with their length, so
// no terminator is searched for.
QString FromCp1251(const char *text) {
    std::string utf8 = Cp1251ToUtf8(text ? text : "");
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString Tr(const TResString &text) {
    return QString::fromUtf8(TranslateAplText(text).c_str());
}

// The service window the plug-in showed: the top-level widget it named after itself.
QWidget *FindServiceWindow() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == "RedoRade_Hub" && w->isVisible())
            return w;
    return nullptr;
}

// Processes events until the window is exposed and drawn (at most five seconds).
bool WaitUntilDrawn(QWidget *window) {
    QElapsedTimer timer;
    timer.start();
    // Polls in 50 ms event rounds until the native window reports it is exposed or 5000 ms pass; a
    // widget without a native window handle never counts as exposed.
    while (timer.elapsed() < 5000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        if (window->windowHandle() && window->windowHandle()->isExposed())
            break;
    }
    // A few more rounds let the layout settle and the last paint events through.
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // Exposure is checked again after the extra rounds, so a window exposed only during them still
    // counts as drawn.
    return window->windowHandle() && window->windowHandle()->isExposed();
}

// The host's callback: a closed service window ends a screenshot run; the console stays open.
class TGuiHostCallback : public IConsoleCallback {
public:
    TGuiHostCallback(TConsoleHost &host) : host_(host) {}
    // Open is cleared before the host is told, so a later click creates a fresh form and the exit
    // paths do not Close a form the plug-in has already closed.
    int ServiceNotify(int code, const char *serviceId, int kind) override {
        Open = nullptr;
        return host_.ServiceNotify(code, serviceId, kind);
    }
    IServiceForm *Open = nullptr;

private:
    TConsoleHost &host_;
};

} // namespace

int RunConsoleGui(int &argc, char **argv, TPluginLibrary &plugin, TConsoleHost &host,
                  const TGuiOptions &options) {
    // Without a display Qt would stop the process with its own message; say what to do instead.
    auto set = [](const char *name) { return std::getenv(name) != nullptr && *std::getenv(name) != '\0'; };
    // A variable counts only when it is set and non-empty; QT_QPA_PLATFORM alone is enough, so the
    // offscreen platform runs without a display server.
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("QT_QPA_PLATFORM")) {
        std::fprintf(stderr,
                     "hubconsole: gui needs a display: run it in a desktop session, under xvfb-run, or with "
                     "QT_QPA_PLATFORM=offscreen (pictures only)\n");
        return 1;
    }
    QApplication app(argc, argv);
    TGuiHostCallback callback(host);

    const char *const *services = plugin.GetServiceList();
    // With no service asked for, the first service the plug-in lists is opened.
    std::string serviceId = options.ServiceId.empty() ? services[0] : options.ServiceId;

    QMainWindow console;
    console.setObjectName("Console");
    console.setWindowTitle(Tr(rstrWndConsoleTitle));
    auto *central = new QWidget(&console);
    auto *layout = new QVBoxLayout(central);
    auto *tree = new QTreeWidget(central);
    tree->setHeaderLabel(Tr(rstrWndConsoleServices));
    // Both lists end with a null entry: a null id for services, and a record with a null Id for
    // reports. Each service item keeps its id under Qt::UserRole, and each report becomes a child
    // carrying its description as a tooltip.
    for (int s = 0; services && services[s]; ++s) {
        ServiceAttribute attr{};
        plugin.GetServiceAttribute(&attr, services[s]);
        auto *service = new QTreeWidgetItem(tree, QStringList(FromCp1251(attr.Caption)));
        service->setData(0, Qt::UserRole, QString::fromUtf8(services[s]));
        const TReportRecord *reports = plugin.GetReportList(services[s]);
        for (int r = 0; reports && reports[r].Id; ++r) {
            auto *report = new QTreeWidgetItem(service, QStringList(FromCp1251(reports[r].Caption)));
            report->setToolTip(0, FromCp1251(reports[r].Description));
        }
        service->setExpanded(true);
    }
    layout->addWidget(tree);
    auto *openButton = new QPushButton(Tr(rstrWndConsoleOpen), central);
    layout->addWidget(openButton);
    console.setCentralWidget(central);
    console.resize(520, 640);

    // Yields true when a form is or already was open, and false when the plug-in returns no form
    // or throws, with the exception's text written to stderr.
    auto openService = [&]() -> bool {
        if (callback.Open != nullptr) {
            if (QWidget *w = FindServiceWindow())
                w->raise();
            return true;
        }
        try {
            IServiceForm *form =
                plugin.InitServiceForm(serviceId.c_str(), options.AccessMode.c_str(), &callback);
            if (form == nullptr)
                return false;
            callback.Open = form;
            form->Show();
            return true;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "hubconsole: %s\n", e.what());
            return false;
        }
    };
    QObject::connect(openButton, &QPushButton::clicked, [&] { openService(); });

    if (!options.Screenshot.empty()) {
        // Screenshot mode never shows the console window; only the service form is drawn. A failed
        // open gives exit status 1.
        if (!openService())
            return 1;
        QWidget *window = FindServiceWindow();
        if (window == nullptr) {
            std::fprintf(stderr,
                         "hubconsole: the plug-in showed no window (does the process run a display?)\n");
            if (callback.Open)
                callback.Open->Close();
            return 1;
        }
        // When several rows carry the same report number, the last one is selected. Exit status 2
        // is kept for a page missing from the list or a window without the RepItemBox list.
        if (options.Page >= 0) {
            IServiceForm *form = callback.Open;
            int position = -1;
            for (int i = 0; i < form->ListCount(); ++i)
                if (form->ListReportNumber(i) == options.Page)
                    position = i;
            auto *list = window->findChild<QListWidget *>("RepItemBox");
            if (position < 0 || list == nullptr) {
                std::fprintf(stderr, "hubconsole: --page %d: the user's list holds no report %d\n",
                             options.Page, options.Page);
                form->Close();
                return 2;
            }
            list->setCurrentRow(position);
        }
        bool drawn = WaitUntilDrawn(window);
        QPixmap picture = window->grab();
        // The PNG is written only if the window was exposed. The form is closed whatever the
        // outcome, and on success the path is echoed to stdout.
        bool saved = drawn && picture.save(QString::fromUtf8(options.Screenshot.c_str()), "PNG");
        if (callback.Open)
            callback.Open->Close();
        if (!saved) {
            std::fprintf(stderr, "hubconsole: the picture of the window could not be saved into \"%s\"\n",
                         options.Screenshot.c_str());
            return 1;
        }
        std::printf("%s\n", options.Screenshot.c_str());
        return 0;
    }

    // Interactive mode shows the console and opens the service at once. A form still open when the
    // event loop ends is closed before the loop's status is returned.
    console.show();
    openService();
    int status = app.exec();
    if (callback.Open)
        callback.Open->Close();
    return status;
}

} // namespace hub::console
