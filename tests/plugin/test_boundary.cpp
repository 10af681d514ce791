// Drives the built plug-in through its exports exactly as the console does: loaded with dlopen,
// asked for its services and reports, handshaken, and asked to open and close its window.
#include <gtest/gtest.h>

#include <cstring>

#include <memory>

#include "console/uConsoleHost.h"
#include "outside/db/OraComponents.h"
#include "outside/rtl/Dialogs.h"
#include "outside/rtl/SysUtils.h"
#include "outside/rtl/Texts.h"
#include "outside/texts/uResourcePack.h"

using namespace hub;
using namespace hub::console;

namespace {

// The one service id the plug-in lists. The tests also pass it in lower case and in mixed case to
// GetServiceAttribute and GetReportList, so those lookups are expected to ignore case.
const char* const kServiceId = "DA178F2B-5155-474E-B06C-4F290928CD18";

// One console: the plug-in loaded afresh (so its handshake state starts empty), a session on the
// test database, and the host window.
struct TConsoleFixture {
    // The plug-in is loaded before the body runs. Then the session is opened, and the host is
    // given a raw pointer to it. Members are destroyed in reverse order of declaration, so the
    // host goes first, then the session, then the library.
    explicit TConsoleFixture(TConsoleIdentity identity = {}, const std::string& user = "ADMIN")
        : plugin(HUB_PLUGIN_PATH) {
        session = db::OpenSession({"sqlite", HUB_TEST_DB, identity.SchemaName, user});
        host = std::make_unique<TConsoleHost>(identity, session.get());
    }
    TPluginLibrary plugin;
    std::unique_ptr<db::TOraSession> session;
    std::unique_ptr<TConsoleHost> host;
};

} // namespace

// The service list is a null-terminated array of C strings with exactly one entry. A query for an
// unknown id shows one error box naming that id. It still fills the record with the same name,
// icon name and icon as the known service.
TEST(PluginBoundary, ServiceListAndAttributes) {
    TMessageBoxesScope boxes;
    TPluginLibrary plugin(HUB_PLUGIN_PATH);
    const char* const* list = plugin.GetServiceList();
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list[0], kServiceId);
    EXPECT_EQ(list[1], nullptr);

    ServiceAttribute attr{};
    plugin.GetServiceAttribute(&attr, "da178f2b-5155-474e-b06c-4f290928cd18");
    EXPECT_TRUE(boxes.Recorder.Entries.empty());
    // The plug-in's texts are Windows-1251, so the expected UTF-8 literal is converted before the
    // byte comparison.
    EXPECT_EQ(std::string(attr.Name), Utf8ToCp1251("Статистические отчеты"));
    EXPECT_EQ(std::string(attr.Caption), Utf8ToCp1251("Статистические отчеты"));
    EXPECT_STREQ(attr.IconName, "ICON1");
    EXPECT_NE(attr.Icon, 0);

    ServiceAttribute unknown{};
    plugin.GetServiceAttribute(&unknown, "00000000-0000-0000-0000-000000000000");
    ASSERT_EQ(boxes.Recorder.Entries.size(), 1u);
    EXPECT_EQ(boxes.Recorder.Entries[0].Kind, TMsgKind::Error);
    EXPECT_NE(boxes.Recorder.Entries[0].Text.find("00000000-0000-0000-0000-000000000000"), std::string::npos);
    EXPECT_STREQ(unknown.Name, attr.Name);
    EXPECT_STREQ(unknown.IconName, "ICON1");
    EXPECT_EQ(unknown.Icon, attr.Icon);
}

// The table ends at the first record whose Id is null. Counting up to it gives 31 reports, indices
// 0 to 30, and the terminator's caption and description are null as well.
TEST(PluginBoundary, ReportTableThroughTheExport) {
    TMessageBoxesScope boxes;
    TPluginLibrary plugin(HUB_PLUGIN_PATH);
    const TReportRecord* table = plugin.GetReportList("Da178F2B-5155-474E-B06C-4F290928CD18");
    ASSERT_NE(table, nullptr);
    int count = 0;
    while (table[count].Id != nullptr)
        ++count;
    EXPECT_EQ(count, 31);
    EXPECT_EQ(table[31].Caption, nullptr);
    EXPECT_EQ(table[31].Description, nullptr);
    EXPECT_STREQ(table[0].Id, "52C111D7-EA8D-47CC-B918-C35103C843B4");
    EXPECT_EQ(std::string(table[2].Description),
              Utf8ToCp1251("Транзит за период, собственные клиенты на чужих ТО \r\n (с учетом прав доступа "
                           "персонала к клиентам)"));
    EXPECT_TRUE(boxes.Recorder.Entries.empty());

    // An unknown service makes both exports return null, and each one adds exactly one box, so the
    // recorder goes from 1 to 2 entries.
    EXPECT_EQ(plugin.GetReportList("no such service"), nullptr);
    EXPECT_EQ(boxes.Recorder.Entries.size(), 1u);
    // The host is null here; the unknown id is expected to be rejected with a box and a null form.
    EXPECT_EQ(plugin.InitServiceForm("no such service", "", nullptr), nullptr);
    EXPECT_EQ(boxes.Recorder.Entries.size(), 2u);
}

// Two windows from one loaded plug-in. The host sees one handshake request and both its answers
// are kHandshakeOk. Closing each window sends one notification carrying the service id, two in
// all.
TEST(PluginBoundary, HandshakeOnceForTwoWindows) {
    TMessageBoxesScope boxes;
    TConsoleFixture console;
    IServiceForm* first = console.plugin.InitServiceForm(kServiceId, "", console.host.get());
    ASSERT_NE(first, nullptr);
    // Caption() is compared as UTF-8. The round trip through Windows-1251 also requires the
    // caption to hold only characters that code page can represent.
    EXPECT_EQ(Cp1251ToUtf8(Utf8ToCp1251(first->Caption())), "Статистические отчеты");
    IServiceForm* second = console.plugin.InitServiceForm(kServiceId, "", console.host.get());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(console.host->HandshakeRequests, 1);
    EXPECT_EQ(console.host->VersionAnswer, kHandshakeOk);
    EXPECT_EQ(console.host->SessionAnswer, kHandshakeOk);
    first->Close();
    second->Close();
    EXPECT_EQ(console.host->Notifications, (std::vector<std::string>{kServiceId, kServiceId}));
    EXPECT_TRUE(boxes.Recorder.Entries.empty());
}

TEST(PluginBoundary, ConsoleVersions) {
    struct {
        const char* Version;
        bool Standard;
        bool Opens;
        const char* TextPart;
    } cases[] = {
        {"4.0.1.0", true, true, ""},
        {"10.0.0.0", true, true, ""},
        {"4.0.0.9", true, false, "4.0.0.9"},
        {"3.9.9.9", true, false, "3.9.9.9"},
        {"5.0.0.0", false, false, "TMainBaseForm.CheckConsole: "},
    };
    for (const auto& c : cases) {
        // The box recorder and the fixture live inside the loop. Each case therefore gets fresh
        // boxes and a freshly loaded plug-in whose handshake state is empty.
        TMessageBoxesScope boxes;
        TConsoleIdentity identity;
        identity.FileVersion = c.Version;
        identity.Standard = c.Standard;
        TConsoleFixture console(identity);
        try {
            IServiceForm* form = console.plugin.InitServiceForm(kServiceId, "", console.host.get());
            // This assertion sits inside the try, so a case expected to fail but that opens a
            // window stops the test here instead of reaching the catch.
            ASSERT_TRUE(c.Opens) << c.Version;
            ASSERT_NE(form, nullptr);
            form->Close();
        } catch (const std::exception& e) {
            EXPECT_FALSE(c.Opens) << c.Version << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.TextPart), std::string::npos) << e.what();
        }
    }
}

// When the host does not answer the handshake, InitServiceForm must throw rather than return a
// window. The message must contain "2024", and exactly one request must still have been made.
TEST(PluginBoundary, HostThatNeverAnswersGetsNoWindow) {
    TConsoleIdentity identity;
    identity.AnswerHandshake = false;
    TConsoleFixture console(identity);
    try {
        console.plugin.InitServiceForm(kServiceId, "", console.host.get());
        FAIL() << "a window was created without the console's session";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("2024"), std::string::npos) << e.what();
    }
    EXPECT_EQ(console.host->HandshakeRequests, 1);
}

// The host's close status picks the message. Status 0 shows nothing. Statuses 1, 3 and 7 each show
// one box captioned TMainBaseForm.Destroy, ending with that status's translated text and naming
// the service. English is set before the table, so the expected texts are English; Russian is
// restored afterwards.
TEST(PluginBoundary, CloseNotificationStatuses) {
    SetInterfaceLanguage(TInterfaceLanguage::English);
    struct {
        int Status;
        std::string Text; // the expected last line, "" for no message
    } cases[] = {{0, ""},
                 {1, TranslateAplText(rstrErrorOfLoading)},
                 {3, TranslateAplText(rstr_stt_NotFound)},
                 {7, TranslateAplText(rstrUnknownError)}};
    for (const auto& c : cases) {
        TMessageBoxesScope boxes;
        TConsoleIdentity identity;
        identity.CloseStatus = c.Status;
        TConsoleFixture console(identity);
        IServiceForm* form = console.plugin.InitServiceForm(kServiceId, "", console.host.get());
        ASSERT_NE(form, nullptr);
        form->Close();
        if (c.Text.empty()) {
            EXPECT_TRUE(boxes.Recorder.Entries.empty()) << c.Status;
            continue;
        }
        ASSERT_EQ(boxes.Recorder.Entries.size(), 1u) << c.Status;
        EXPECT_EQ(boxes.Recorder.Entries[0].Caption, "TMainBaseForm.Destroy");
        const std::string& text = boxes.Recorder.Entries[0].Text;
        // Only the tail is compared, the last c.Text.size() characters of the box text.
        EXPECT_EQ(text.substr(text.size() - c.Text.size()), c.Text) << text;
        EXPECT_NE(text.find("Статистические отчеты"), std::string::npos) << text;
    }
    SetInterfaceLanguage(TInterfaceLanguage::Russian);
}

// Through the export, "110" opens silently. "1101" still opens a window but shows one box
// containing the FulfilServiceRewrite text.
TEST(PluginBoundary, AccessModeThroughInitServiceForm) {
    TMessageBoxesScope boxes;
    TConsoleFixture console;
    IServiceForm* good = console.plugin.InitServiceForm(kServiceId, "110", console.host.get());
    ASSERT_NE(good, nullptr);
    EXPECT_TRUE(boxes.Recorder.Entries.empty());
    good->Close();
    IServiceForm* wrongLength = console.plugin.InitServiceForm(kServiceId, "1101", console.host.get());
    ASSERT_NE(wrongLength, nullptr);
    ASSERT_EQ(boxes.Recorder.Entries.size(), 1u);
    EXPECT_NE(boxes.Recorder.Entries[0].Text.find(TranslateAplText(rstr_msg_FulfilServiceRewrite)),
              std::string::npos);
    wrongLength->Close();
}

// Loading the plug-in rewrites the process-wide short date format to upper case with a four-digit
// year, for example "d/m/y" with '/' becomes "D/M/YYYY". The settings are saved first and restored
// once the library has gone out of scope.
TEST(PluginBoundary, LoadingWidensTheConsolesShortDateFormat) {
    TFormatSettings saved = FormatSettings();
    FormatSettings().ShortDateFormat = "d/m/y";
    FormatSettings().DateSeparator = '/';
    {
        TPluginLibrary plugin(HUB_PLUGIN_PATH);
        EXPECT_EQ(FormatSettings().ShortDateFormat, "D/M/YYYY"); // the console's own copy changed
    }
    FormatSettings() = saved;
}
