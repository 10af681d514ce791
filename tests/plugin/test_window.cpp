// The report window's catalogue list on a real session: rights, positions against report numbers,
// selecting a report, the run list and the translated captions.
#include <gtest/gtest.h>

#include <memory>

#include "console/uConsoleHost.h"
#include "FormReposit/uMainBaseForm.h"
#include "outside/db/OraComponents.h"
#include "outside/rtl/Dialogs.h"
#include "outside/rtl/Texts.h"
#include "plugin/RepRedoRade_Hub.h"
#include "plugin/uRedoRade_Hub.h"

using namespace hub;

namespace {

// A console in this process and a window opened on it for a user.
struct TWindowFixture {
    // The fixture resets the console binding before it opens a session, so two fixtures made one
    // after another in a test each start from the same state.
    explicit TWindowFixture(const std::string& user) {
        ResetConsoleBinding();
        session = db::OpenSession({"sqlite", HUB_TEST_DB, "HUB", user});
        host = std::make_unique<console::TConsoleHost>(console::TConsoleIdentity{}, session.get());
        window = std::make_unique<TRedoRade_Hub>("", host.get(), kServiceId, kServiceIconName);
    }
    // The members are declared in the order they are built: session, host, window. They are
    // therefore destroyed window first, then host, then session, so each raw pointer passed to a
    // constructor outlives the object that holds it.
    std::unique_ptr<db::TOraSession> session;
    std::unique_ptr<console::TConsoleHost> host;
    std::unique_ptr<TRedoRade_Hub> window;
};

// Collects each listed item's report index in list order, so element i is the report standing at
// position i. Tests compare these numbers with the report numbers the rights withhold.
std::vector<int> Numbers(const TRedoRade_Hub& window) {
    std::vector<int> numbers;
    for (const auto& item : window.RepItemBox())
        numbers.push_back(item.Object->Index);
    return numbers;
}

} // namespace

TEST(ReportWindow, ListFollowsTheUsersRights) {
    TWindowFixture admin("ADMIN");
    // ADMIN is offered the whole catalogue of 31 reports.
    EXPECT_EQ(admin.window->RepItemBox().size(), 31u);
    EXPECT_EQ(admin.window->SchemaName(), "HUB");

    TWindowFixture operatorUser("OPERATOR");
    std::vector<int> numbers = Numbers(*operatorUser.window);
    // OPERATOR is refused four reports, so 31 - 4 = 27 remain, and none of the refused numbers
    // appears in the list.
    ASSERT_EQ(numbers.size(), 27u);
    for (int denied : {10, 18, 27, 28})
        EXPECT_EQ(std::count(numbers.begin(), numbers.end(), denied), 0) << denied;
    // The descriptions stay in step with the list (one per offered item), and withheld reports
    // raise no notification.
    EXPECT_EQ(operatorUser.window->Descriptions().size(), 27u);
    EXPECT_TRUE(operatorUser.host->Notifications.empty());
}

TEST(ReportWindow, SelectingAnItemShowsItsReportsPage) {
    TWindowFixture fixture("OPERATOR");
    TRedoRade_Hub& window = *fixture.window;
    // Report 10 is not offered, so report 11 stands at position 10 and report 19 at position 17.
    window.RepItemBoxClick(10);
    EXPECT_EQ(window.ActivePage(), 11);
    // The group caption carries one space on each side of the report name.
    EXPECT_EQ(window.PageGroupCaption(), " Накопленные бонусы ");
    EXPECT_EQ(window.DescriptionText(), "Накопленные бонусы по системе в целом за период");
    EXPECT_TRUE(window.PeriodVisible());
    EXPECT_FALSE(window.PeriodDateOnly());

    window.RepItemBoxClick(17); // report 19: period hidden
    EXPECT_EQ(window.ActivePage(), 19);
    EXPECT_FALSE(window.PeriodVisible());

    // Position 20 holds report 22 because reports 10 and 18, both below 22, are withheld. Reports
    // 27 and 28 lie above it and do not shift it.
    window.RepItemBoxClick(20); // report 22: date only
    EXPECT_EQ(window.ActivePage(), 22);
    EXPECT_TRUE(window.PeriodDateOnly());
    // A date-only period takes the locale's short date format.
    EXPECT_EQ(window.PeriodDisplayFormat(), FormatSettings().ShortDateFormat);

    // Ticks are set by list position. BuildRunList gathers the ticked items in list order, so
    // position 17 comes second.
    window.RepItemBox()[1].Checked = true;
    window.RepItemBox()[17].Checked = true;
    TRepCaptionItemList run = window.BuildRunList();
    ASSERT_EQ(run.size(), 2u);
    EXPECT_EQ(run[1]->Position, 17);
    EXPECT_EQ(run[1]->ReportIndex, 19);
    EXPECT_EQ(run[1]->Id, "44BE0ECC-946E-46ED-A285-AA628DC96484");
    // The bracket shows the list position (17), not the report number (19).
    EXPECT_EQ(run[1]->DisplayName(), "[17] Остатки на счетах");
}

TEST(ReportWindow, CaptionsTranslatedOnlyWhenTheLanguageAsks) {
    // The language is set before the window is built, because the captions are read when the list
    // is made. Name stays Russian, while Caption and Description follow the language.
    SetInterfaceLanguage(TInterfaceLanguage::English);
    TWindowFixture english("ADMIN");
    const TReportObject& debtors = *english.window->RepItemBox()[3].Object;
    EXPECT_EQ(debtors.Name, "Должники");
    EXPECT_EQ(debtors.Caption, "Debtors");
    EXPECT_EQ(debtors.Description, "Debtors\r\n (subject to staff access rights to clients)");
    // Russian is restored before the second window, and later tests run with it.
    SetInterfaceLanguage(TInterfaceLanguage::Russian);
    TWindowFixture russian("ADMIN");
    EXPECT_EQ(russian.window->RepItemBox()[3].Object->Description,
              "Должники\r\n (с учетом прав доступа персонала к клиентам)");
}
