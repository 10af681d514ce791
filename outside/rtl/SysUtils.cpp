/*
 * Provides run-time helpers: exceptions, printf-style formatting, number parsing and printing,
 * case folding, and conversion between UTF-8 and Windows-1251. Text is held as UTF-8 bytes;
 * NextCodePoint decodes it for the Cyrillic-aware functions and passes a malformed byte through as
 * one Latin-1 code point, and AppendUtf8 encodes the result. Shared state lives in function-local
 * statics: the FormatSettings object, whose decimal separator FloatToStr and TryStrToFloat use and
 * TDecimalSeparatorScope swaps, and the statement check callback.
 */
#include "outside/rtl/SysUtils.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hub {

Exception::~Exception() = default;
EAssertionFailed::~EAssertionFailed() = default;
ETerminated::~ETerminated() = default;
EVariantError::~EVariantError() = default;

// An ETerminated counts, and so does any exception whose message equals kUserBreak exactly.
bool IsCancellation(const std::exception& e) {
    if (dynamic_cast<const ETerminated*>(&e) != nullptr)
        return true;
    return std::strcmp(e.what(), kUserBreak) == 0;
}

void Assert(bool condition, const std::string& text) {
    if (!condition)
        throw EAssertionFailed(text);
}

TFormatSettings& FormatSettings() {
    static TFormatSettings settings;
    return settings;
}

// Restores the saved separator on destruction, so nested scopes undo each other in reverse order.
TDecimalSeparatorScope::TDecimalSeparatorScope(char separator) : saved_(FormatSettings().DecimalSeparator) {
    FormatSettings().DecimalSeparator = separator;
}

TDecimalSeparatorScope::~TDecimalSeparatorScope() { FormatSettings().DecimalSeparator = saved_; }

// Formats into a 512-byte stack buffer first, and a longer result is formatted again at the length
// the first call reported; the copy is needed because the first vsnprintf uses up its va_list. On
// an encoding error, the format string itself is returned.
std::string FormatV(const char* fmt, va_list args) {
    va_list copy;
    va_copy(copy, args);
    char buffer[512];
    int n = std::vsnprintf(buffer, sizeof buffer, fmt, copy);
    va_end(copy);
    if (n < 0)
        return fmt;
    if (static_cast<size_t>(n) < sizeof buffer)
        return std::string(buffer, static_cast<size_t>(n));
    std::string result(static_cast<size_t>(n), '\0');
    // size()+1 lets vsnprintf put its terminating zero in the string's own terminator slot.
    std::vsnprintf(result.data(), result.size() + 1, fmt, args);
    return result;
}

std::string Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string result = FormatV(fmt, args);
    va_end(args);
    return result;
}

std::string FloatToStrSep(double value, char decimalSeparator) {
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    if (value == 0)
        return "0";
    // A whole number below 1e15 has at most 15 digits, so the search below ends at its integer
    // text; reports print counts and sums this way by the million.
    if (std::fabs(value) < 1e15 && value == std::trunc(value))
        return std::to_string(static_cast<long long>(value));
    // Shortest text with up to 15 significant digits that reads back as the same number, the way
    // the console's run time prints floats (no exponent for ordinary magnitudes).
    char buffer[64];
    // Tries 1, 2, ... significant digits and stops at the first text that reads back exactly, or
    // at 15; 0.1 stops at one digit with "0.1".
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
        if (std::strtod(buffer, nullptr) == value || precision == 15)
            break;
    }
    std::string text = buffer;
    // %g uses an exponent for small magnitudes: 0.000015 first prints as "1.5e-05", then as
    // "%.15f" with its zeros trimmed, giving "0.000015".
    if (text.find('e') != std::string::npos && std::fabs(value) >= 1e-5 && std::fabs(value) < 1e15) {
        std::snprintf(buffer, sizeof buffer, "%.15f", value);
        text = buffer;
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == '.')
            text.pop_back();
    }
    if (decimalSeparator != '.')
        for (char& c : text)
            if (c == '.')
                c = decimalSeparator;
    return text;
}

std::string FloatToStr(double value) { return FloatToStrSep(value, FormatSettings().DecimalSeparator); }

std::string IntToStr(long long value) { return std::to_string(value); }

bool TryStrToFloat(const std::string& text, double& value) {
    std::string t = Trim(text);
    if (t.empty())
        return false;
    for (char& c : t)
        if (c == FormatSettings().DecimalSeparator || c == ',')
            c = '.';
    const char* begin = t.data();
    if (*begin == '+')
        ++begin;
    auto [ptr, ec] = std::from_chars(begin, t.data() + t.size(), value);
    return ec == std::errc() && ptr == t.data() + t.size();
}

double StrToFloat(const std::string& text) {
    double value = 0;
    if (!TryStrToFloat(text, value))
        throw Exception(Format("\"%s\" is not a valid floating point value", text.c_str()));
    return value;
}

// Decimal only; on a partial parse, value still changes, so "12x" sets 12 and returns false.
bool TryStrToInt(const std::string& text, long long& value) {
    std::string t = Trim(text);
    if (t.empty())
        return false;
    const char* begin = t.data();
    if (*begin == '+')
        ++begin;
    auto [ptr, ec] = std::from_chars(begin, t.data() + t.size(), value);
    return ec == std::errc() && ptr == t.data() + t.size();
}

long long StrToInt(const std::string& text) {
    long long value = 0;
    if (!TryStrToInt(text, value))
        throw Exception(Format("\"%s\" is not a valid integer value", text.c_str()));
    return value;
}

// Every byte up to space counts as blank, so tabs and control characters go, while bytes of
// multi-byte UTF-8 sequences never do.
std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return std::string(s.substr(b, e - b));
}

// ASCII letters only; Cyrillic bytes pass unchanged, and AnsiUpperCase handles those.
std::string UpperCase(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return r;
}

std::string LowerCase(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return r;
}

namespace {

// Decodes one UTF-8 sequence; returns the code point and advances i (invalid bytes pass as Latin-1).
char32_t NextCodePoint(std::string_view s, size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    int len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return c;
    }
    // The lead byte keeps its low 7-len bits; 0xD0 0xB0 gives (0x10<<6)|0x30 = 0x430.
    char32_t cp = c & (0xFF >> (len + 1));
    for (int k = 1; k < len; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + k]);
        // A bad continuation byte lets only the lead byte through as Latin-1; the next call starts
        // at the byte after it.
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return c;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    i += len;
    return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Besides ASCII, only 0x430..0x44F and 0x450..0x45F are mapped, to 0x410.. and 0x400..; every
// other code point is returned unchanged.
char32_t UpperCodePoint(char32_t cp) {
    if (cp >= 'a' && cp <= 'z')
        return cp - 32;
    if (cp >= 0x430 && cp <= 0x44F) // а..я
        return cp - 0x20;
    if (cp >= 0x450 && cp <= 0x45F) // ѐ..џ (ё among them)
        return cp - 0x50;
    return cp;
}

// Windows-1251 bytes 0x80..0xBF; 0xC0..0xFF are А..я in order.
const char16_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0000, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

} // namespace

std::string AnsiUpperCase(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();)
        AppendUtf8(out, UpperCodePoint(NextCodePoint(s, i)));
    return out;
}

// Folds ASCII letters only, byte by byte, after checking that the lengths match.
bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

// Both strings are folded with the Cyrillic rules first, so 0x430 matches 0x410.
bool AnsiSameText(std::string_view a, std::string_view b) { return AnsiUpperCase(a) == AnsiUpperCase(b); }

// The comparison uses SameText, so only ASCII case is ignored.
bool StartsText(std::string_view prefix, std::string_view s) {
    return s.size() >= prefix.size() && SameText(prefix, s.substr(0, prefix.size()));
}

// Empty parts are kept, and there is always at least one: "" gives [""], and "a,,b" gives
// ["a","","b"].
std::vector<std::string> SplitString(std::string_view s, char delimiter) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t p = s.find(delimiter, start);
        if (p == std::string_view::npos) {
            parts.emplace_back(s.substr(start));
            return parts;
        }
        parts.emplace_back(s.substr(start, p - start));
        start = p + 1;
    }
}

// The search resumes after the inserted text, so replacing "a" with "aa" ends; an empty "from"
// leaves s unchanged.
std::string StringReplaceAll(std::string s, std::string_view from, std::string_view to) {
    if (from.empty())
        return s;
    size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        pos += to.size();
    }
    return s;
}

// True for any code point in 0x400..0x4FF.
bool HasCyrillic(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        char32_t cp = NextCodePoint(s, i);
        if (cp >= 0x400 && cp <= 0x4FF)
            return true;
    }
    return false;
}

std::string Utf8ToCp1251(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        char32_t cp = NextCodePoint(s, i);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp >= 0x410 && cp <= 0x44F) {
            out += static_cast<char>(0xC0 + (cp - 0x410));
        } else {
            char byte = '?';
            for (int k = 0; k < 64; ++k)
                if (kCp1251High[k] == cp && cp != 0) {
                    byte = static_cast<char>(0x80 + k);
                    break;
                }
            out += byte;
        }
    }
    return out;
}

std::string Cp1251ToUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size() * 2);
    for (unsigned char c : s) {
        // Each byte maps on its own: ASCII as it is, 0xC0..0xFF by offset from 0x410, and
        // 0x80..0xBF through the table, where a zero entry gives "?".
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c >= 0xC0)
            AppendUtf8(out, 0x410 + (c - 0xC0));
        else if (kCp1251High[c - 0x80] != 0)
            AppendUtf8(out, kCp1251High[c - 0x80]);
        else
            out += '?';
    }
    return out;
}

namespace {
std::function<bool()>& StatementCheck() {
    static std::function<bool()> check;
    return check;
}
} // namespace

void SetStatementCheck(std::function<bool()> check) { StatementCheck() = std::move(check); }

// With no check set, the answer is true; a set check is called on every run.
bool RunStatementCheck() { return !StatementCheck() || StatementCheck()(); }

} // namespace hub
