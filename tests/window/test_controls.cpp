// The control models: values set as text the way the batch front end sets them, refusals that name
// the value and what is accepted, and the edits' typing rules.
#include <gtest/gtest.h>

#include "outside/controls/uControls.h"
#include "outside/rtl/SysUtils.h"

using namespace hub;
using namespace hub::controls;

namespace {

// One row of a table-driven check: the text fed in, whether it must be accepted, and the value
// text the control shows afterwards.
struct TTextCase {
    const char* Text;
    bool Accepted;
    const char* Value; // ValueText afterwards
};

// Returns the refusal message, or an empty text when the value was taken. Only Exception is
// caught, so any other exception fails the test.
std::string Refusal(TControl& control, const std::string& text) {
    try {
        control.SetValueText(text);
    } catch (const Exception& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(Controls, CheckBoxTakesTheUsualWordsAndRaisesOnlyOnChange) {
    TCheckBox box("chbX", "X");
    int changes = 0;
    box.OnChange = [&](TControl&) { ++changes; };
    // The cases run in order on one box, so each expected value depends on the state the case
    // before left behind. After a refused text the box still shows the last accepted state (0,
    // after "false").
    for (TTextCase c : std::initializer_list<TTextCase>{
             {"1", true, "1"}, {"off", true, "0"}, {"YES", true, "1"}, {"false", true, "0"}, {"2", false, "0"},
             {"", false, "0"}}) {
        std::string refusal = Refusal(box, c.Text);
        EXPECT_EQ(refusal.empty(), c.Accepted) << c.Text;
        EXPECT_EQ(box.ValueText(), c.Value) << c.Text;
        if (!c.Accepted) {
            // A refusal quotes the control's name, so a batch user can see which setting failed.
            EXPECT_NE(refusal.find("\"chbX\""), std::string::npos) << refusal;
        }
    }
    // OnChange fires only when the state changes. Each of the four accepted words flips it, and
    // SetChecked(false) on a box already unchecked fires nothing.
    EXPECT_EQ(changes, 4); // 1, off, YES, false: every one changes the state
    box.SetChecked(false);
    EXPECT_EQ(changes, 4);
}

TEST(Controls, ItemsControlTakesIndexOrCaption) {
    TItemsControl group("rgMark", "Учитывать", {"Пополнения", "Списания", "Пополнения и списания"}, 2);
    // A value is either an index or a caption, matched without regard to case or surrounding
    // spaces. Index 3, index -1 and an unknown caption are refused and keep the earlier choice,
    // index 2.
    for (TTextCase c : std::initializer_list<TTextCase>{{"0", true, "0"},
                                                        {"списания", true, "1"},
                                                        {" Пополнения и списания ", true, "2"},
                                                        {"3", false, "2"},
                                                        {"-1", false, "2"},
                                                        {"Все", false, "2"}}) {
        std::string refusal = Refusal(group, c.Text);
        EXPECT_EQ(refusal.empty(), c.Accepted) << c.Text;
        EXPECT_EQ(group.ValueText(), c.Value) << c.Text;
        if (!c.Accepted) {
            // A refusal lists the accepted choices as an index followed by a quoted caption. The
            // test looks for the last one.
            EXPECT_NE(refusal.find("2 \"Пополнения и списания\""), std::string::npos) << refusal;
        }
    }
}

TEST(Controls, NumberEditKeepsRangeAndDecimals) {
    TNumberEdit debt("nedBeginRange", "от", 0, 4, 0, 999999999);
    TNumberEdit count("EditNumTrn", "", 0, 0, 0, 1500);
    struct TCase {
        TNumberEdit* Edit;
        const char* Text;
        bool Accepted;
    } cases[] = {{&debt, "100.5", true},  {&debt, "0.00005", false}, {&debt, "-1", false},
                 {&debt, "1e12", false},  {&count, "1500", true},    {&count, "1501", false},
                 {&count, "2.5", false}, {&count, "abc", false},    {&debt, "99999999", true}};
    // The refused cases: five decimals on the first edit, a negative value, 1e12, 1501 above the
    // second edit's range, a fraction on the edit that takes none, and letters.
    for (const TCase& c : cases) {
        // The text before each attempt is kept, to show that a refusal leaves the edit as it was.
        std::string before = c.Edit->ValueText();
        std::string refusal = Refusal(*c.Edit, c.Text);
        EXPECT_EQ(refusal.empty(), c.Accepted) << c.Edit->Name() << " " << c.Text;
        if (!c.Accepted) {
            EXPECT_EQ(c.Edit->ValueText(), before) << "a refused value must not change the edit";
            // A refusal quotes the refused text back.
            EXPECT_NE(refusal.find(c.Text), std::string::npos) << refusal;
        }
    }
    // Typing takes digits and backspace only; a blank text on leaving is 0, also below a spin's range.
    EXPECT_TRUE(count.KeyPress('7'));
    EXPECT_TRUE(count.KeyPress('\b'));
    // Minus and the decimal point are rejected while typing even though a text could hold them.
    EXPECT_FALSE(count.KeyPress('-'));
    EXPECT_FALSE(count.KeyPress('.'));
    TNumberEdit spin("seSamePos", "", 4, 0, 1, 1000, true);
    spin.ExitWithText("  ");
    EXPECT_EQ(spin.Value(), 0);
    // Key codes 16 and 45 are both turned into 13, and other codes, such as 65, pass unchanged.
    EXPECT_EQ(TNumberEdit::TranslateKey(16), 13);
    EXPECT_EQ(TNumberEdit::TranslateKey(45), 13);
    EXPECT_EQ(TNumberEdit::TranslateKey(65), 65);
}

TEST(Controls, DatesParseIsoAndLocaleAndKeepTheLatestAllowed) {
    TDateSelector date("dtsDateOf", "На дату", true);
    // Both an ISO date with a time and the day.month.year form are taken.
    date.SetValueText("2026-12-04 15:30:00");
    EXPECT_EQ(date.Value(), EncodeDate(2026, 12, 4)); // a date selector drops the time
    date.SetValueText("05.11.2026");
    EXPECT_EQ(date.Value(), EncodeDate(2026, 11, 5));
    EXPECT_FALSE(Refusal(date, "2026-13-01").empty());
    // Lowering the latest allowed date below the current value moves the value down to that limit.
    date.SetMaxDate(EncodeDate(2026, 11, 1));
    EXPECT_EQ(date.Value(), EncodeDate(2026, 11, 1)); // pulled back to the latest allowed
    std::string refusal = Refusal(date, "2026-11-20");
    // Once the limit is set, a later date is refused, and the message names the limit in ISO form.
    EXPECT_NE(refusal.find("later than the latest allowed date 2026-11-01"), std::string::npos) << refusal;

    TDateRange period("ScrollDateTime2", "", false);
    // A range is two dates joined by two dots. A single date, as in the last check, is refused.
    period.SetValueText("2026-11-01..2026-11-30");
    EXPECT_EQ(period.Begin(), EncodeDate(2026, 11, 1));
    EXPECT_EQ(period.End(), EncodeDateTime(2026, 11, 30, 23, 59, 59)); // a bare end date: the whole day
    period.SetValueText("2026-11-01 08:00..2026-11-02 09:00");
    // An end given with a time is kept as it is and is not widened to the end of that day.
    EXPECT_EQ(period.End(), EncodeDateTime(2026, 11, 2, 9, 0, 0));
    EXPECT_FALSE(Refusal(period, "2026-11-01").empty());
}

TEST(Controls, SelectionPanelOffersDeleteExactlyWhenItShowsAPick) {
    TSelectionPanel panel("edpEmit", "Эмитенты", TPickerKind::pkEmitents);
    panel.AllText = "Все";
    panel.ShowAll();
    EXPECT_EQ(panel.Text(), "Все");
    // While the panel shows the all text there is nothing to delete, so the delete button stays
    // hidden. Once it shows picked items, the button appears.
    EXPECT_FALSE(panel.DeleteButtonVisible());
    panel.ShowItems({"Эмитент 1", "Эмитент 2"}, false);
    // Picked items are shown joined by a comma and a space.
    EXPECT_EQ(panel.Text(), "Эмитент 1, Эмитент 2");
    EXPECT_TRUE(panel.DeleteButtonVisible());
    std::string refusal = Refusal(panel, "1,2");
    // A panel does not take keys as a value text. The refusal points to the --pick form for this
    // panel.
    EXPECT_NE(refusal.find("--pick edpEmit="), std::string::npos) << refusal;
}
