// TDateTime: days since 1899-12-30 as a double, with the calendar helpers the reports use.
#pragma once

#include <string>

namespace hub {

using TDateTime = double;

inline constexpr double kSecondsPerDay = 86400.0;
// One second less than a day: "the day plus 23:59:59".
inline constexpr double kEndOfDayOffset = 86399.0 / 86400.0;

TDateTime EncodeDate(int year, int month, int day); // throws Exception for an invalid date
TDateTime EncodeTime(int hour, int minute, int second, int millisecond = 0);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms = 0);
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& millisecond);

TDateTime DateOf(TDateTime value); // the day without its time
TDateTime TimeOf(TDateTime value);
TDateTime Now();   // local time
TDateTime Today(); // local date
int DaysInMonth(int year, int month);
bool IsLeapYear(int year);
TDateTime StartOfTheMonth(TDateTime value);           // first day, 00:00:00
TDateTime EndOfTheMonth(TDateTime value);             // last day, 23:59:59
TDateTime EndOfTheDay(TDateTime value);               // the day plus 23:59:59
TDateTime IncMonth(TDateTime value, int months);      // clamps the day to the month's length
TDateTime IncDay(TDateTime value, int days);
int DayOfWeek(TDateTime value); // 1 = Sunday .. 7 = Saturday

// Formats with a Delphi-style format: d dd ddd dddd m mm mmm mmmm yy yyyy h hh n nn s ss z zzz,
// "/" (date separator), ":" (time separator), quoted literals. Case-insensitive letters.
std::string FormatDateTime(const std::string& format, TDateTime value);
std::string DateToStr(TDateTime value);     // ShortDateFormat
std::string DateTimeToStr(TDateTime value); // ShortDateFormat + " " + LongTimeFormat (time omitted at 00:00:00)
std::string TimeToStr(TDateTime value);     // LongTimeFormat
// ISO form "YYYY-MM-DD HH:MM:SS" (the database's text form of a date-time).
std::string DateTimeToIso(TDateTime value);
// Parses "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.fff]]" or "YYYY-MM-DDTHH:MM:SS"; false when malformed.
bool TryIsoToDateTime(const std::string& text, TDateTime& value);
// Parses a date in the order of ShortDateFormat (day, month, year), optionally followed by a time.
bool TryStrToDateTime(const std::string& text, TDateTime& value);
TDateTime StrToDateTime(const std::string& text); // throws Exception naming the text

} // namespace hub
