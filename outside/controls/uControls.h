// Toolkit-free models of the window controls: state, captions, enabling and change events, and a
// text form of every value so that a control can be set by name from a command line.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "outside/rtl/DateUtils.h"
#include "outside/rtl/Variant.h"

namespace hub::controls {

// Listeners of a model's changes: any number of views follow one model. A listener is told after
// the change and after the rules the change ran.
class TChangeListeners {
public:
    using TListener = std::function<void()>;
    // Adds a listener; the number returned removes it.
    int Add(TListener listener);
    void Remove(int id);
    // Tells every listener (a listener added or removed while they are told waits for the next time).
    void Notify() const;

private:
    std::vector<std::pair<int, TListener>> listeners_;
    int nextId_ = 1;
};

// Common state of a control. Setting a value through the model raises OnChange (the click or
// change handler of the window), exactly as the operator's input would, then tells the listeners.
class TControl {
public:
    TControl(std::string name, std::string caption) : Caption(std::move(caption)), name_(std::move(name)) {}
    virtual ~TControl() = default;
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    const std::string& Name() const { return name_; }
    // The kind of control as the batch front end's help names it ("check box", "radio group", ...).
    virtual std::string KindName() const = 0;
    // The value as text ("1", "2", "2026-12-04 00:00:00", ...).
    virtual std::string ValueText() const = 0;
    // Sets the value from text and raises OnChange; a text the control does not accept throws
    // Exception naming the control, the text and what is accepted.
    virtual void SetValueText(const std::string& text) = 0;
    // What SetValueText accepts, for messages and help.
    virtual std::string AcceptedText() const = 0;

    // The caption in the interface language.
    std::string DisplayCaption() const;

    std::string Caption;
    bool Enabled = true;
    bool Visible = true;
    std::function<void(TControl&)> OnChange;
    // Views follow the control here; the window's rules stay in OnChange.
    TChangeListeners Listeners;

protected:
    void Changed() {
        if (OnChange) OnChange(*this);
        Listeners.Notify();
    }
    [[noreturn]] void Refuse(const std::string& text) const;

private:
    std::string name_;
};

class TCheckBox : public TControl {
public:
    TCheckBox(std::string name, std::string caption, bool checked = false)
        : TControl(std::move(name), std::move(caption)), checked_(checked) {}
    std::string KindName() const override { return "check box"; }
    bool Checked() const { return checked_; }
    // Ticks or unticks and raises OnChange when the state changes (a click).
    void SetChecked(bool checked);
    // Sets the state without raising OnChange (the window's own rules do that).
    void Assign(bool checked) { checked_ = checked; }
    std::string ValueText() const override { return checked_ ? "1" : "0"; }
    void SetValueText(const std::string& text) override;
    std::string AcceptedText() const override { return "1 or 0 (also true/false, on/off, yes/no)"; }

private:
    bool checked_;
};

// A radio group or a drop-down list: a fixed list of item captions and the chosen index (-1: none).
class TItemsControl : public TControl {
public:
    TItemsControl(std::string name, std::string caption, std::vector<std::string> items, int itemIndex,
                  bool isList = false)
        : TControl(std::move(name), std::move(caption)), Items(std::move(items)), itemIndex_(itemIndex),
          isList_(isList) {}
    std::string KindName() const override { return isList_ ? "list" : "radio group"; }
    int ItemIndex() const { return itemIndex_; }
    // Chooses an item and raises OnChange; an index outside the items throws.
    void SetItemIndex(int index);
    std::string ValueText() const override { return std::to_string(itemIndex_); }
    // Accepts the index or the item's caption (letter case ignored).
    void SetValueText(const std::string& text) override;
    std::string AcceptedText() const override;

    // An item's caption in the interface language.
    std::string DisplayItem(int index) const;

    std::vector<std::string> Items;

private:
    int itemIndex_;
    bool isList_;
};

// A number edit or a spin edit: a value between MinValue and MaxValue with Decimals places.
class TNumberEdit : public TControl {
public:
    TNumberEdit(std::string name, std::string caption, double value, int decimals, double minValue, double maxValue,
                bool spin = false)
        : TControl(std::move(name), std::move(caption)), Decimals(decimals), MinValue(minValue), MaxValue(maxValue),
          value_(value), spin_(spin) {}
    std::string KindName() const override { return spin_ ? "spin edit" : "number edit"; }
    double Value() const { return value_; }
    // Sets the value (refused outside the range) and raises OnChange.
    void SetValue(double value);
    // Typing: only digits and backspace reach an edit without decimals; true when the key is taken.
    bool KeyPress(char key) const;
    // The key the edit passes on: shift (16) and insert (45) become enter (13).
    static int TranslateKey(int key) { return key == 16 || key == 45 ? 13 : key; }
    // Leaving the edit with the text typed: a blank text sets 0, a number sets that number.
    void ExitWithText(const std::string& text);
    std::string ValueText() const override;
    void SetValueText(const std::string& text) override;
    std::string AcceptedText() const override;

    int Decimals;
    double MinValue;
    double MaxValue;
    std::string DisplayFormat;

private:
    double value_;
    bool spin_;
};

class TTextEdit : public TControl {
public:
    TTextEdit(std::string name, std::string caption) : TControl(std::move(name), std::move(caption)) {}
    std::string KindName() const override { return "text edit"; }
    const std::string& Text() const { return text_; }
    std::string ValueText() const override { return text_; }
    void SetValueText(const std::string& text) override;
    std::string AcceptedText() const override { return "any text"; }

private:
    std::string text_;
};

// A date selector (or date picker): one moment, optionally limited by a latest allowed value.
class TDateSelector : public TControl {
public:
    TDateSelector(std::string name, std::string caption, bool dateOnly)
        : TControl(std::move(name), std::move(caption)), DateOnly(dateOnly) {}
    std::string KindName() const override { return DateOnly ? "date selector" : "date-time selector"; }
    TDateTime Value() const { return value_; }
    // Sets the moment, clamped to MaxDate when one is set; raises OnChange.
    void SetValue(TDateTime value);
    // Sets without raising OnChange (the window's own rules).
    void Assign(TDateTime value);
    // The latest allowed value (0: none); a later current value is pulled back to it.
    TDateTime MaxDate() const { return maxDate_; }
    void SetMaxDate(TDateTime value);
    std::string ValueText() const override;
    void SetValueText(const std::string& text) override;
    std::string AcceptedText() const override;

    bool DateOnly;
    // The window colour (enabled) or the button-face colour (disabled), as the desktop UI paints it.
    bool WindowColour = true;

private:
    TDateTime value_ = 0;
    TDateTime maxDate_ = 0;
};

// A begin/end pair of date selectors (the period selectors).
class TDateRange : public TControl {
public:
    TDateRange(std::string name, std::string caption, bool dateOnly)
        : TControl(std::move(name), std::move(caption)), DateOnly(dateOnly) {}
    std::string KindName() const override { return "date pair"; }
    TDateTime Begin() const { return begin_; }
    TDateTime End() const { return end_; }
    // Sets both ends (a start after the end is kept: the runner's checks report it); raises OnChange.
    void SetRange(TDateTime begin, TDateTime end);
    void Assign(TDateTime begin, TDateTime end) { begin_ = begin; end_ = end; }
    std::string ValueText() const override;
    // "START..END", each a date or a date and time.
    void SetValueText(const std::string& text) override;
    std::string AcceptedText() const override;

    bool DateOnly;
    // The begin and end selectors may be switched separately from the pair.
    bool BeginEnabled = true;
    bool EndEnabled = true;

private:
    TDateTime begin_ = 0;
    TDateTime end_ = 0;
};

// Parses a date or date-time typed by the operator: ISO ("2026-12-04", "2026-12-04 10:30[:00]") or
// the locale's order ("04.12.2026 [10:30:00]"); false when it is neither.
bool ParseDateText(const std::string& text, TDateTime& value);

// What a selection panel's picker chooses from.
enum class TPickerKind { pkEmitents, pkClientGroups, pkMyPOS, pkPOS, pkCards, pkClients, pkQuestion };
std::string PickerKindName(TPickerKind kind);

// One object a picker returns: its row of values (element 0 is the key) and its name.
struct TPickedItem {
    std::vector<Variant> Values;
    std::string Name;
};

// The database pickers behind the selection panels: the desktop UI opens a selection dialog, the
// batch front end answers with the keys given on its command line, tests answer from a table.
class ISelectionPicker {
public:
    virtual ~ISelectionPicker() = default;
    // Chooses objects of the kind; current holds what the list holds now. False when the operator
    // cancelled (the list stays as it was).
    virtual bool Pick(TPickerKind kind, const std::string& currentText, std::vector<TPickedItem>& picked) = 0;
};

// A selection panel: shows the names of the picked objects, or the all text while its list
// restricts nothing; its delete button is offered exactly when the text differs from the all text.
class TSelectionPanel : public TControl {
public:
    TSelectionPanel(std::string name, std::string caption, TPickerKind kind, std::string enabledBy = "")
        : TControl(std::move(name), std::move(caption)), Kind(kind), EnabledBy(std::move(enabledBy)) {}
    std::string KindName() const override { return "selection panel"; }
    const std::string& Text() const { return text_; }
    // Shows the names (card lists: the numbers) joined by ", ", or the all text when all is set.
    void ShowItems(const std::vector<std::string>& names, bool all);
    void ShowAll() { ShowItems({}, true); }
    bool DeleteButtonVisible() const { return deleteVisible_; }
    std::string ValueText() const override { return text_; }
    // Panels are set by picking keys, not by text.
    void SetValueText(const std::string& text) override;
    std::string AcceptedText() const override { return "keys picked with --pick"; }

    TPickerKind Kind;
    std::string AllText;
    // The control whose setting enables the panel (for messages), empty when it is always enabled.
    std::string EnabledBy;
    // Raised by a click (open the picker) and by the delete button.
    std::function<void(TSelectionPanel&)> OnClick;
    std::function<void(TSelectionPanel&)> OnDelete;

private:
    std::string text_;
    bool deleteVisible_ = false;
};

// The output options of a run (the report-settings control): mode, folders, naming, printing and
// e-mail addressing.
struct TReportSettings {
    // 0 show on screen, 1 save, 2 save for sending by e-mail.
    int RepMode = 1;
    std::string FldrSavingRep;
    std::string FldrSendRep;
    std::string FldrEmailAddr;
    // Never overwrite: pick the first free name.
    bool IsNewFileName = true;
    bool AutoPrint = false;
    bool PrintersExists = false;
    int Copies = 1;
    int PrinterIndex = -1;
    bool ByEmailMode = false;
    bool UseCurrentAddress = false;
    std::string CurrentEmail;
    bool UseCurrentRecord = false;
    bool CurrentRecordVisible = false;
    // The control shows its short style (a setting kept between windows).
    bool ShortStyle = false;
    bool CheckBox1Visible = true;

    // --- e-mail addressing ---
    // The addresses the control offers; CurrentEmail is the chosen one.
    std::vector<std::string> EmailList;
    // Raised when the mode or the addressing changes through the setters below (the window keeps
    // its rules there, e.g. e-mail mode keeps the current address on).
    std::function<void(TReportSettings&)> OnSettingsChange;
    // Chooses the mode (0 show, 1 save, 2 prepare for e-mail; others throw Exception naming the
    // value); ByEmailMode follows mode 2.
    void SetRepMode(int mode);
    // Makes the trimmed address current and adds it to EmailList when absent (letter case ignored).
    void SetCurrentEmail(const std::string& address);
    void SetUseCurrentAddress(bool on);
    // Position of CurrentEmail in EmailList, -1 when it is not there.
    int CurrentEmailIndex() const;
    // Restores the list and the current address from the stored index (an index outside the list
    // leaves no current address); raises no event.
    void RestoreEmails(const std::vector<std::string>& list, int index);

private:
    void Changed() {
        if (OnSettingsChange) OnSettingsChange(*this);
    }
};

} // namespace hub::controls
