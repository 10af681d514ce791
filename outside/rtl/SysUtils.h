// Run-time support shared by the console and the plug-in: the exception family, the process-wide
// format settings, printf-style formatting and small text helpers.
#pragma once

#include <cstdarg>
#include <stdexcept>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hub {

// A failure the operator can meet; the text is what a message box shows.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    ~Exception() override; // out of line, so the type is one across the host and the plug-in
    std::string Message() const { return what(); }
};

// A programming error; the text starts with "Class.Method: ".
class EAssertionFailed : public Exception {
public:
    using Exception::Exception;
    ~EAssertionFailed() override;
};

// Cancellation by the operator (the progress indicator's cancel); treated as a cancel, not a failure.
class ETerminated : public Exception {
public:
    explicit ETerminated(const std::string& message = "user break") : Exception(message) {}
    ~ETerminated() override;
};

// A value of the wrong type for a conversion.
class EVariantError : public Exception {
public:
    using Exception::Exception;
    ~EVariantError() override;
};

// The text that travels as the cancellation signal.
inline constexpr const char* kUserBreak = "user break";

// A check the database drivers run now and then while a long statement executes (a report run
// installs one that keeps the window responsive); a false answer interrupts the statement, which
// then fails with ETerminated ("user break"). Without a check statements run to their end. It lives
// in the shared run-time library so that a session the console opened and the plug-in's run see
// the same check.
void SetStatementCheck(std::function<bool()> check);
bool RunStatementCheck();
// True for an exception that means the operator cancelled: ETerminated or the text "user break".
bool IsCancellation(const std::exception& e);

// Throws EAssertionFailed with the text unless the condition holds.
void Assert(bool condition, const std::string& text);

// Process-wide format settings (the console and the plug-in share one copy).
struct TFormatSettings {
    char DecimalSeparator = '.';
    char ThousandSeparator = ' ';
    char DateSeparator = '.';
    char TimeSeparator = ':';
    char ListSeparator = ';';
    std::string ShortDateFormat = "dd.mm.yyyy";
    std::string LongDateFormat = "d mmmm yyyy";
    std::string ShortTimeFormat = "hh:nn";
    std::string LongTimeFormat = "hh:nn:ss";
};
TFormatSettings& FormatSettings();

// Switches the decimal separator for a scope and restores it afterwards.
class TDecimalSeparatorScope {
public:
    explicit TDecimalSeparatorScope(char separator);
    ~TDecimalSeparatorScope();
    TDecimalSeparatorScope(const TDecimalSeparatorScope&) = delete;
    TDecimalSeparatorScope& operator=(const TDecimalSeparatorScope&) = delete;

private:
    char saved_;
};

// printf-style formatting into a std::string.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* fmt, va_list args);

// Number as text with the process-wide decimal separator, shortest form that reads back the same
// ("2.5", "100", "0.1").
std::string FloatToStr(double value);
// Number as text with the given separator, whatever the process-wide one is.
std::string FloatToStrSep(double value, char decimalSeparator);
std::string IntToStr(long long value);
// Parses a number written with "." or the process-wide separator; throws Exception naming the text.
double StrToFloat(const std::string& text);
bool TryStrToFloat(const std::string& text, double& value);
long long StrToInt(const std::string& text);
bool TryStrToInt(const std::string& text, long long& value);

// Texts (UTF-8).
std::string Trim(std::string_view s);
std::string UpperCase(std::string_view s);       // ASCII letters only
std::string LowerCase(std::string_view s);       // ASCII letters only
std::string AnsiUpperCase(std::string_view s);   // Latin and Cyrillic letters of UTF-8
bool SameText(std::string_view a, std::string_view b);     // ASCII case-insensitive
bool AnsiSameText(std::string_view a, std::string_view b); // Latin and Cyrillic case-insensitive
bool StartsText(std::string_view prefix, std::string_view s);
std::vector<std::string> SplitString(std::string_view s, char delimiter);
std::string StringReplaceAll(std::string s, std::string_view from, std::string_view to);
// True when the UTF-8 text holds a Cyrillic letter.
bool HasCyrillic(std::string_view s);

// Code page Windows-1251 <-> UTF-8; characters without a place in the code page become "?".
std::string Utf8ToCp1251(std::string_view s);
std::string Cp1251ToUtf8(std::string_view s);

} // namespace hub
