/*
 * Carries TDateTime values (days since the zero day as a double) to and from calendar fields,
 * formats them and parses them. Split is the common step: it rounds a value to whole milliseconds
 * and splits it into a day count and the milliseconds within the day. The decode, DateOf, TimeOf
 * and DayOfWeek functions all build on it. Encoding runs the other way, counting days from year 1
 * and subtracting kDelta. The formatting and parsing functions read their separators and field
 * order from the shared FormatSettings.
 */
#include "outside/rtl/DateUtils.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "outside/rtl/SysUtils.h"

namespace hub {

namespace {

// Days from 0001-01-01 to 1899-12-30, the zero of TDateTime.
constexpr int kDelta = 693594;

const char* const kShortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
const char* const kShortDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Splits a date-time into whole days and milliseconds of the day, rounding to the millisecond the
// way the console's run time does (so 23:59:59 stays 23:59:59).
void Split(TDateTime value, long long& days, long long& ms) {
    // Rounding to the millisecond first keeps a value just below a second boundary from losing
    // that second through truncation.
    long long total = std::llround(value * kSecondsPerDay * 1000.0);
    days = total / 86400000LL;
    ms = total % 86400000LL;
    if (ms < 0) { // times before 1899-12-30 count back from the day, time still forward
        ms = -ms;
    }
    if (value < 0 && days == 0 && ms != 0)
        days = 0;
}

} // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
    // Rejects the whole range rather than clamping, so an out-of-range day such as 31 in a 30-day
    // month fails instead of rolling over.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    int dayOfYear = day;
    for (int m = 1; m < month; ++m)
        dayOfYear += DaysInMonth(year, m);
    int y = year - 1;
    // Days before year y from the Gregorian leap rules, plus the day of the year; for the zero day
    // 1899-12-30 this gives 1898*365 + 474 - 18 + 4 + 364 = 693594, which is exactly kDelta.
    long long days = static_cast<long long>(y) * 365 + y / 4 - y / 100 + y / 400 + dayOfYear;
    // So that zero day encodes to 0.0.
    result = static_cast<double>(days - kDelta);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime result = 0;
    if (!TryEncodeDate(year, month, day, result))
        throw Exception(Format("Invalid date: year %d, month %d, day %d", year, month, day));
    return result;
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999)
        throw Exception(Format("Invalid time: %02d:%02d:%02d.%03d", hour, minute, second, millisecond));
    // The time as a fraction of a day; for example, 12:00:00.000 gives 43200000 / 86400000 = 0.5.
    return (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + millisecond) / 86400000.0;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms) {
    return EncodeDate(year, month, day) + EncodeTime(hour, minute, second, ms);
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    long long days = 0, ms = 0;
    Split(value, days, ms);
    // A result of zero or less lies before year 1, and every field is reported as 0.
    long long d = days + kDelta; // days since 0001-01-01, day 1 = Jan 1 of year 1
    if (d <= 0) {
        year = month = day = 0;
        return;
    }
    // Zero-based from here: the cycles of 146097 days (400 years), 36524 days (100 years), 1461
    // days (4 years) and 365 days are peeled off in turn.
    --d;
    long long y = 1;
    long long n400 = d / 146097;
    d %= 146097;
    long long n100 = d / 36524;
    d %= 36524;
    // Only the last day of a 400-year cycle divides to 4; it belongs to the fourth century, whose
    // 400th year is a leap year.
    if (n100 == 4) {
        n100 = 3;
        d += 36524;
    }
    long long n4 = d / 1461;
    d %= 1461;
    long long n1 = d / 365;
    d %= 365;
    // In the same way, 4 means the 366th day of a leap year, which stays in the fourth year.
    // Traced for value 0: 693593 gives 4, 2, 24 and 2 cycles with 363 days left, so the year is
    // 1899 and the day is December 30.
    if (n1 == 4) {
        n1 = 3;
        d += 365;
    }
    y += n400 * 400 + n100 * 100 + n4 * 4 + n1;
    year = static_cast<int>(y);
    month = 1;
    // d is the zero-based day of the year; whole months are subtracted until what is left fits the
    // current month.
    while (d >= DaysInMonth(year, month)) {
        d -= DaysInMonth(year, month);
        ++month;
    }
    day = static_cast<int>(d) + 1;
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond) {
    long long days = 0, ms = 0;
    Split(value, days, ms);
    hour = static_cast<int>(ms / 3600000);
    minute = static_cast<int>(ms / 60000 % 60);
    second = static_cast<int>(ms / 1000 % 60);
    millisecond = static_cast<int>(ms % 1000);
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& millisecond) {
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, millisecond);
}

TDateTime DateOf(TDateTime value) {
    long long days = 0, ms = 0;
    Split(value, days, ms);
    return static_cast<double>(days);
}

TDateTime TimeOf(TDateTime value) {
    long long days = 0, ms = 0;
    Split(value, days, ms);
    return ms / 86400000.0;
}

TDateTime Now() {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    // Seconds come from time_t, so the result's milliseconds are always zero; localtime_r makes
    // this POSIX-only.
    localtime_r(&t, &local);
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec);
}

TDateTime Today() { return DateOf(Now()); }

TDateTime StartOfTheMonth(TDateTime value) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    return EncodeDate(y, m, 1);
}

TDateTime EndOfTheMonth(TDateTime value) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    // The last second of the last day, not midnight of the next month.
    return EncodeDate(y, m, DaysInMonth(y, m)) + kEndOfDayOffset;
}

TDateTime EndOfTheDay(TDateTime value) { return DateOf(value) + kEndOfDayOffset; }

TDateTime IncMonth(TDateTime value, int months) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    // Counts in months from year zero so that a negative number of months borrows from the year;
    // for example, month 12 plus 1 gives total % 12 = 0, which is January of the next year.
    int total = y * 12 + (m - 1) + months;
    y = total / 12;
    m = total % 12 + 1;
    // For example, the 31st moved to a 30-day month becomes the 30th, and the time of day is
    // carried over unchanged.
    if (d > DaysInMonth(y, m))
        d = DaysInMonth(y, m);
    return EncodeDate(y, m, d) + TimeOf(value);
}

TDateTime IncDay(TDateTime value, int days) { return value + days; }

int DayOfWeek(TDateTime value) {
    long long days = 0, ms = 0;
    Split(value, days, ms);
    // 1899-12-30 was a Saturday (7).
    long long r = ((days + 6) % 7 + 7) % 7;
    return static_cast<int>(r) + 1;
}

std::string FormatDateTime(const std::string& format, TDateTime value) {
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(value, y, mo, d, h, mi, s, ms);
    const TFormatSettings& fs = FormatSettings();
    std::string out;
    char buf[16];
    size_t i = 0;
    // Counts the run of the same letter from i without regard to case, because OR-ing with 0x20
    // lowercases ASCII letters.
    auto count = [&](char c) {
        size_t n = 0;
        while (i + n < format.size() && (format[i + n] | 0x20) == c)
            ++n;
        return n;
    };
    // Separators, quoted literals, other characters and z do not reset this flag, so in "hh:mm"
    // the m after ':' still reads as minutes.
    bool lastWasHour = false;
    while (i < format.size()) {
        char c = format[i];
        char lc = static_cast<char>(c | 0x20);
        // A quote with no closing partner copies the rest of the format literally.
        if (c == '"' || c == '\'') {
            size_t end = format.find(c, i + 1);
            if (end == std::string::npos)
                end = format.size();
            out.append(format, i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        if (c == '/') {
            out += fs.DateSeparator;
            ++i;
            continue;
        }
        if (c == ':') {
            out += fs.TimeSeparator;
            ++i;
            continue;
        }
        size_t n = 0;
        switch (lc) {
        case 'y':
            n = count('y');
            // One or two y give two digits; three or more give four.
            if (n <= 2)
                std::snprintf(buf, sizeof buf, "%02d", y % 100);
            else
                std::snprintf(buf, sizeof buf, "%04d", y);
            out += buf;
            lastWasHour = false;
            break;
        case 'm':
            n = count('m');
            if (lastWasHour && n <= 2) { // "hh:mm" means minutes
                std::snprintf(buf, sizeof buf, n == 1 ? "%d" : "%02d", mi);
                out += buf;
            } else if (n == 1 || n == 2) {
                std::snprintf(buf, sizeof buf, n == 1 ? "%d" : "%02d", mo);
                out += buf;
            } else if (n == 3) {
                out += kShortMonths[mo - 1];
            } else {
                out += kLongMonths[mo - 1];
            }
            lastWasHour = false;
            break;
        case 'd':
            n = count('d');
            if (n <= 2) {
                std::snprintf(buf, sizeof buf, n == 1 ? "%d" : "%02d", d);
                out += buf;
            } else if (n == 3) {
                out += kShortDays[DayOfWeek(value) - 1];
            } else {
                out += kLongDays[DayOfWeek(value) - 1];
            }
            lastWasHour = false;
            break;
        case 'h':
            n = count('h');
            std::snprintf(buf, sizeof buf, n == 1 ? "%d" : "%02d", h);
            out += buf;
            lastWasHour = true;
            break;
        case 'n':
            n = count('n');
            std::snprintf(buf, sizeof buf, n == 1 ? "%d" : "%02d", mi);
            out += buf;
            lastWasHour = false;
            break;
        case 's':
            n = count('s');
            std::snprintf(buf, sizeof buf, n == 1 ? "%d" : "%02d", s);
            out += buf;
            lastWasHour = false;
            break;
        case 'z':
            n = count('z');
            // One or two z print the milliseconds without padding; three or more pad them to three
            // digits.
            std::snprintf(buf, sizeof buf, n >= 3 ? "%03d" : "%d", ms);
            out += buf;
            break;
        default:
            out += c;
            n = 1;
            break;
        }
        i += n;
    }
    return out;
}

std::string DateToStr(TDateTime value) { return FormatDateTime(FormatSettings().ShortDateFormat, value); }

std::string TimeToStr(TDateTime value) { return FormatDateTime(FormatSettings().LongTimeFormat, value); }

std::string DateTimeToStr(TDateTime value) {
    // An exact midnight prints the date alone.
    if (TimeOf(value) == 0)
        return DateToStr(value);
    return DateToStr(value) + " " + TimeToStr(value);
}

std::string DateTimeToIso(TDateTime value) {
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(value, y, mo, d, h, mi, s, ms);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    return buf;
}

bool TryIsoToDateTime(const std::string& text, TDateTime& value) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    char sep = 0;
    // sscanf returns how many fields it filled, and that count picks the accepted shapes: 3 is a
    // date alone, 6 or more is a date with a time, and 4 or 5 (a separator without minutes) is
    // rejected.
    int n = std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d.%3d", &y, &mo, &d, &sep, &h, &mi, &s, &ms);
    if (n < 3 || (n >= 4 && sep != ' ' && sep != 'T') || (n > 3 && n < 6))
        return false;
    TDateTime date = 0;
    if (!TryEncodeDate(y, mo, d, date))
        return false;
    if (h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0)
        return false;
    // Milliseconds taken from a ".fff" tail are added to the time.
    value = date + (h * 3600000.0 + mi * 60000.0 + s * 1000.0 + ms) / 86400000.0;
    return true;
}

bool TryStrToDateTime(const std::string& text, TDateTime& value) {
    if (TryIsoToDateTime(text, value))
        return true;
    // Order of day, month and year from the short date format.
    std::string order;
    for (char c : FormatSettings().ShortDateFormat) {
        char lc = static_cast<char>(c | 0x20);
        if ((lc == 'd' || lc == 'm' || lc == 'y') && order.find(lc) == std::string::npos)
            order += lc;
    }
    // Without all three letters in the short date format, day-month-year is used.
    if (order.size() != 3)
        order = "dmy";
    int parts[3] = {0, 0, 0};
    int h = 0, mi = 0, s = 0;
    size_t i = 0;
    std::string t = Trim(text);
    for (int k = 0; k < 3; ++k) {
        if (i >= t.size() || !isdigit(static_cast<unsigned char>(t[i])))
            return false;
        int v = 0, digits = 0;
        // Each part takes at most four digits, and the first two parts must each be followed by
        // one non-digit separator, whatever it is.
        while (i < t.size() && isdigit(static_cast<unsigned char>(t[i])) && digits < 4) {
            v = v * 10 + (t[i] - '0');
            ++i;
            ++digits;
        }
        parts[k] = v;
        if (k < 2) {
            if (i >= t.size() || isdigit(static_cast<unsigned char>(t[i])))
                return false;
            ++i;
        }
    }
    if (i < t.size()) {
        // Text after the date must hold at least hours and minutes; seconds are optional.
        int n = std::sscanf(t.c_str() + i, " %2d:%2d:%2d", &h, &mi, &s);
        if (n < 2)
            return false;
    }
    int y = 0, mo = 0, d = 0;
    // A year below 100 is taken as 2000 plus the year, so 24 becomes 2024.
    for (int k = 0; k < 3; ++k) {
        if (order[k] == 'd')
            d = parts[k];
        else if (order[k] == 'm')
            mo = parts[k];
        else
            y = parts[k] < 100 ? 2000 + parts[k] : parts[k];
    }
    TDateTime date = 0;
    if (!TryEncodeDate(y, mo, d, date) || h > 23 || mi > 59 || s > 59)
        return false;
    // Times parsed here have whole seconds only, unlike the ISO path.
    value = date + (h * 3600 + mi * 60 + s) / kSecondsPerDay;
    return true;
}

TDateTime StrToDateTime(const std::string& text) {
    TDateTime value = 0;
    if (!TryStrToDateTime(text, value))
        throw Exception(Format("\"%s\" is not a valid date and time", text.c_str()));
    return value;
}

} // namespace hub
