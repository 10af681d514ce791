// A report window on a copy of the test database, opened through an in-process console, with the
// settings files in a folder of its own and every message recorded.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ComUnits/uINIConfig.h"
#include "console/uConsoleHost.h"
#include "FormReposit/uMainBaseForm.h"
#include "outside/db/OraComponents.h"
#include "outside/rtl/Dialogs.h"
#include "outside/rtl/Texts.h"
#include "plugin/RepRedoRade_Hub.h"
#include "plugin/uRedoRade_Hub.h"

namespace hub::testing_window {

namespace fs = std::filesystem;

// The test database copied once per process (stored selections are written into it).
inline const std::string& DatabaseCopy() {
    static std::string path = [] {
        fs::path folder = fs::temp_directory_path() / ("hubwindow-" + std::to_string(getpid()));
        fs::create_directories(folder);
        fs::path copy = folder / "hub.sqlite";
        fs::copy_file(HUB_TEST_DB, copy, fs::copy_options::overwrite_existing);
        return copy.string();
    }();
    return path;
}

// A window whose FormReport can be replaced (the runner's tests hand it modules of their own).
class TTestWindow : public TRedoRade_Hub {
public:
    using TRedoRade_Hub::TRedoRade_Hub;
    std::function<TReportModuleRef(TRepCaptionItem&)> Make;
    int FormReportCalls = 0;
    TReportModuleRef FormReport(TRepCaptionItem& item) override {
        ++FormReportCalls;
        return Make ? Make(item) : TRedoRade_Hub::FormReport(item);
    }
};

struct TWindowFixture {
    explicit TWindowFixture(const std::string& user = "ADMIN") {
        folder = fs::temp_directory_path() / ("hubwindow-" + std::to_string(getpid()) + "-" + std::to_string(++Serial()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        SetSettingsFolder(folder.string());
        SetInterfaceLanguage(TInterfaceLanguage::Russian);
        ResetConsoleBinding();
        session = db::OpenSession({"sqlite", DatabaseCopy(), "HUB", user});
        host = std::make_unique<console::TConsoleHost>(console::TConsoleIdentity{}, session.get());
        window = std::make_unique<TTestWindow>("", host.get(), kServiceId, kServiceIconName);
        window->Show();
        window->ReportSettings1.FldrSavingRep = (folder / "out").string();
        window->OnViewReport = [this](const std::string& file, int number, int count) {
            Viewed.push_back({file, number, count});
        };
    }
    ~TWindowFixture() {
        window.reset();
        host.reset();
        session.reset();
        SetSettingsFolder("");
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    static int& Serial() {
        static int serial = 0;
        return serial;
    }
    // Rows of a stored-selection table for the session's user and a key.
    std::vector<std::vector<std::string>> Rows(const std::string& sql) {
        db::TOraQuery q;
        q.SetSession(session.get());
        q.SetSQL(sql);
        q.Open();
        std::vector<std::vector<std::string>> rows;
        for (q.First(); !q.Eof(); q.Next()) {
            std::vector<std::string> row;
            for (int i = 0; i < q.FieldCount(); ++i) row.push_back(q.Fields(i).AsString());
            rows.push_back(row);
        }
        return rows;
    }
    void Execute(const std::string& sql) {
        db::TOraQuery q;
        q.SetSession(session.get());
        q.SetSQL(sql);
        q.Execute();
        session->Commit();
    }

    struct TViewed {
        std::string File;
        int Number, Count;
    };
    std::vector<TViewed> Viewed;
    TMessageBoxesScope boxes;
    fs::path folder;
    std::unique_ptr<db::TOraSession> session;
    std::unique_ptr<console::TConsoleHost> host;
    std::unique_ptr<TTestWindow> window;
};

} // namespace hub::testing_window
