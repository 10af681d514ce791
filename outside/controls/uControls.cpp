/*
 * Implements the control models declared alongside: each control parses, checks and formats its
 * value as text, and every accepted change goes through Changed, which runs the window's OnChange
 * before telling the listeners. A text a control cannot take goes to Refuse, which always throws
 * an Exception built from KindName, the control's name, the text and AcceptedText. The Assign
 * setters change state without raising any event. TReportSettings has its own OnSettingsChange
 * event and keeps EmailList in step with CurrentEmail.
 */
#include "outside/controls/uControls.h"

#include <cmath>

#include "outside/rtl/SysUtils.h"
#include "outside/rtl/Texts.h"

namespace hub::controls {

// Ids start at 1 and only grow, so no id is handed out twice and removing an old id later matches
// nothing.
int TChangeListeners::Add(TListener listener) {
    int id = nextId_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

// Removes the first entry with that id; an unknown or already removed id is ignored.
void TChangeListeners::Remove(int id) {
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it)
        if (it->first == id) {
            listeners_.erase(it);
            return;
        }
}

void TChangeListeners::Notify() const {
    // A copy: a listener may add or remove listeners while it is told.
    std::vector<std::pair<int, TListener>> listeners = listeners_;
    // Empty std::function entries are skipped rather than called.
    for (const auto& entry : listeners)
        if (entry.second) entry.second();
}

std::string TControl::DisplayCaption() const { return TranslateAplText(Caption); }

// An index outside Items, including the -1 of no choice, yields an empty string instead of
// throwing.
std::string TItemsControl::DisplayItem(int index) const {
    return index >= 0 && index < static_cast<int>(Items.size()) ? TranslateAplText(Items[index]) : std::string();
}

// Builds a message such as: check box "X": "maybe" is not accepted; expected 1 or 0 (...). It
// never returns.
void TControl::Refuse(const std::string& text) const {
    throw Exception(KindName() + " \"" + name_ + "\": \"" + text + "\" is not accepted; expected " + AcceptedText());
}

void TCheckBox::SetChecked(bool checked) {
    // An unchanged state returns early, so ticking an already ticked box raises neither OnChange
    // nor the listeners.
    if (checked_ == checked) return;
    checked_ = checked;
    Changed();
}

void TCheckBox::SetValueText(const std::string& text) {
    // The text is trimmed and lower-cased first, so " Yes " ticks the box; anything outside the
    // two word sets is refused.
    std::string t = LowerCase(Trim(text));
    if (t == "1" || t == "true" || t == "on" || t == "yes")
        SetChecked(true);
    else if (t == "0" || t == "false" || t == "off" || t == "no")
        SetChecked(false);
    else
        Refuse(text);
}

void TItemsControl::SetItemIndex(int index) {
    // Unlike SetChecked, choosing the current index again still raises OnChange; -1 is refused
    // here like any other index outside Items.
    if (index < 0 || index >= static_cast<int>(Items.size()))
        Refuse(std::to_string(index));
    itemIndex_ = index;
    Changed();
}

void TItemsControl::SetValueText(const std::string& text) {
    std::string t = Trim(text);
    long long index = -1;
    // The index form wins. With items {"A","B","C"} the text "2" picks index 2, while "5" fails
    // the range test and falls through to caption matching.
    if (TryStrToInt(t, index) && index >= 0 && index < static_cast<long long>(Items.size())) {
        SetItemIndex(static_cast<int>(index));
        return;
    }
    for (size_t i = 0; i < Items.size(); ++i)
        if (!t.empty() && AnsiSameText(Trim(Items[i]), t)) {
            SetItemIndex(static_cast<int>(i));
            return;
        }
    Refuse(text);
}

std::string TItemsControl::AcceptedText() const {
    std::string text = "the index or the caption of an item:";
    for (size_t i = 0; i < Items.size(); ++i)
        text += (i ? ", " : " ") + std::to_string(i) + " \"" + Items[i] + "\"";
    return text;
}

namespace {
// Needs a finite value inside [minValue, maxValue] with at most decimals places, judged by how far
// value*10^decimals lies from its rounding: 1.25 with decimals 1 gives 12.5, off by 0.5, so it
// fails; with decimals 2 it gives 125 and fits. The 1e-6 slack absorbs binary rounding such as
// 0.1*10.
bool NumberFits(double value, int decimals, double minValue, double maxValue) {
    if (!std::isfinite(value) || value < minValue || value > maxValue) return false;
    double scale = std::pow(10.0, decimals);
    return std::fabs(std::round(value * scale) - value * scale) <= 1e-6;
}
} // namespace

void TNumberEdit::SetValue(double value) {
    if (!NumberFits(value, Decimals, MinValue, MaxValue)) Refuse(FloatToStrSep(value, '.'));
    value_ = value;
    Changed();
}

bool TNumberEdit::KeyPress(char key) const {
    // Only backspace and the digits 0-9 are taken; a minus sign, point or comma is turned away
    // whatever Decimals holds.
    if (key == '\b' || (key >= '0' && key <= '9')) return true;
    return false;
}

void TNumberEdit::ExitWithText(const std::string& text) {
    if (Trim(text).empty()) {
        // A blank text means 0, also where the spin range starts above it.
        value_ = 0;
        Changed();
        return;
    }
    SetValueText(text);
}

std::string TNumberEdit::ValueText() const { return FloatToStrSep(value_, '.'); }

void TNumberEdit::SetValueText(const std::string& text) {
    double value = 0;
    // A parse failure and an out-of-range value both end in Refuse with the original text;
    // SetValue then checks the value again before storing it.
    if (!TryStrToFloat(Trim(text), value) || !NumberFits(value, Decimals, MinValue, MaxValue)) Refuse(text);
    SetValue(value);
}

std::string TNumberEdit::AcceptedText() const {
    std::string kind = Decimals == 0 ? "a whole number" : "a number with up to " + std::to_string(Decimals) + " decimals";
    return kind + " from " + FloatToStrSep(MinValue, '.') + " to " + FloatToStrSep(MaxValue, '.');
}

void TTextEdit::SetValueText(const std::string& text) {
    text_ = text;
    Changed();
}

bool ParseDateText(const std::string& text, TDateTime& value) {
    std::string t = Trim(text);
    if (t.empty()) return false;
    return TryIsoToDateTime(t, value) || TryStrToDateTime(t, value);
}

void TDateSelector::Assign(TDateTime value) {
    // A date-only selector drops the time part before the clamp; a MaxDate of 0 means no limit.
    value_ = DateOnly ? DateOf(value) : value;
    if (maxDate_ != 0 && value_ > maxDate_) value_ = maxDate_;
}

void TDateSelector::SetValue(TDateTime value) {
    Assign(value);
    Changed();
}

void TDateSelector::SetMaxDate(TDateTime value) {
    maxDate_ = value;
    // Lowering the limit pulls an already later value back to it, without raising OnChange.
    if (maxDate_ != 0 && value_ > maxDate_) value_ = maxDate_;
}

std::string TDateSelector::ValueText() const { return DateTimeToIso(value_); }

void TDateSelector::SetValueText(const std::string& text) {
    TDateTime value = 0;
    if (!ParseDateText(text, value)) Refuse(text);
    // A late text is refused with its own message rather than clamped, as SetValue would clamp it.
    if (maxDate_ != 0 && value > maxDate_)
        throw Exception(KindName() + " \"" + Name() + "\": \"" + text + "\" is later than the latest allowed date " +
                        DateTimeToIso(maxDate_));
    SetValue(value);
}

std::string TDateSelector::AcceptedText() const {
    return DateOnly ? "a date: YYYY-MM-DD or DD.MM.YYYY" : "a date or a date and time: YYYY-MM-DD[ HH:MM:SS]";
}

void TDateRange::SetRange(TDateTime begin, TDateTime end) {
    begin_ = begin;
    end_ = end;
    Changed();
}

std::string TDateRange::ValueText() const { return DateTimeToIso(begin_) + ".." + DateTimeToIso(end_); }

void TDateRange::SetValueText(const std::string& text) {
    // The first ".." splits the text: what comes before it is the start, what follows it is the
    // end.
    size_t dots = text.find("..");
    if (dots == std::string::npos) Refuse(text);
    TDateTime begin = 0, end = 0;
    if (!ParseDateText(text.substr(0, dots), begin) || !ParseDateText(text.substr(dots + 2), end)) Refuse(text);
    // A bare end date means the whole of that day.
    std::string endText = Trim(text.substr(dots + 2));
    // With DateOnly false, an end written as a bare date (no ':') moves to the last moment of that
    // day, while an end with a time keeps it; a date-only range stores the end as parsed.
    if (!DateOnly && endText.find(':') == std::string::npos) end = EndOfTheDay(end);
    SetRange(begin, end);
}

std::string TDateRange::AcceptedText() const {
    return "START..END, each YYYY-MM-DD[ HH:MM:SS] (a bare end date means the end of that day)";
}

std::string PickerKindName(TPickerKind kind) {
    switch (kind) {
    case TPickerKind::pkEmitents: return "emitents";
    case TPickerKind::pkClientGroups: return "client groups";
    case TPickerKind::pkMyPOS: return "own points of service";
    case TPickerKind::pkPOS: return "points of service";
    case TPickerKind::pkCards: return "cards";
    case TPickerKind::pkClients: return "clients";
    case TPickerKind::pkQuestion: return "questions";
    }
    // A value not listed in the switch gets the generic "objects".
    return "objects";
}

void TSelectionPanel::ShowItems(const std::vector<std::string>& names, bool all) {
    // With all set the names are ignored; otherwise they are joined, so {"X","Y"} shows "X, Y".
    // The delete button depends on the text alone, so a joined list equal to AllText also hides
    // it.
    if (all) {
        text_ = AllText;
    } else {
        text_.clear();
        for (size_t i = 0; i < names.size(); ++i) text_ += (i ? ", " : "") + names[i];
    }
    deleteVisible_ = text_ != AllText;
}

void TSelectionPanel::SetValueText(const std::string& text) {
    // Always throws; each panel kind names the command-line option that sets it.
    if (Kind == TPickerKind::pkQuestion)
        throw Exception("question panel \"" + Name() + "\" is set with --question REPORT=QUESTION[:FORM]");
    throw Exception("selection panel \"" + Name() + "\" is set by picking keys: --pick " + Name() + "=KEY,KEY,...");
}

// ---------------------------------------------------------------- the report-settings control

void TReportSettings::SetRepMode(int mode) {
    // Only 0, 1 and 2 pass; ByEmailMode is derived here, so it matches RepMode after every call.
    if (mode < 0 || mode > 2)
        throw Exception("output mode " + std::to_string(mode) + " does not exist: 0 show, 1 save, 2 prepare for e-mail");
    RepMode = mode;
    ByEmailMode = mode == 2;
    Changed();
}

void TReportSettings::SetCurrentEmail(const std::string& address) {
    CurrentEmail = Trim(address);
    // A blank address clears CurrentEmail without touching the list; a new address is appended
    // once, since the case-insensitive lookup finds it from then on.
    if (!CurrentEmail.empty() && CurrentEmailIndex() < 0) EmailList.push_back(CurrentEmail);
    Changed();
}

void TReportSettings::SetUseCurrentAddress(bool on) {
    UseCurrentAddress = on;
    Changed();
}

int TReportSettings::CurrentEmailIndex() const {
    // Linear search ignoring letter case; the first match wins.
    for (size_t i = 0; i < EmailList.size(); ++i)
        if (AnsiSameText(EmailList[i], CurrentEmail)) return static_cast<int>(i);
    return -1;
}

void TReportSettings::RestoreEmails(const std::vector<std::string>& list, int index) {
    EmailList.clear();
    // Blank entries are dropped and the rest trimmed before index is applied, so index counts kept
    // entries: {"a", " ", "b"} with index 1 makes "b" current.
    for (const std::string& a : list)
        if (!Trim(a).empty()) EmailList.push_back(Trim(a));
    CurrentEmail = index >= 0 && index < static_cast<int>(EmailList.size()) ? EmailList[static_cast<size_t>(index)] : "";
}

} // namespace hub::controls
