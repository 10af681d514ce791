// The run-time library: calendar arithmetic, date and number texts, code page conversion, variants.
#include <gtest/gtest.h>

#include "outside/rtl/DateUtils.h"
#include "outside/rtl/Messaging.h"
#include "outside/rtl/SysUtils.h"
#include "outside/rtl/Variant.h"

using namespace hub;

TEST(DateUtils, CalendarRoundTripsAndKnownDays) {
    // The serial day count starts at 0 on this day, and the next line shows two whole days between
    // it and the first of January 1900.
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_EQ(EncodeDate(2026, 12, 13), 46369.0);
    // 1900 and 2100 are not leap years while 2000 and 2024 are. Each month is checked on its
    // first, middle and last day as DaysInMonth reports it, so a wrong month length or a wrong
    // leap rule breaks the round trip.
    for (int y : {1900, 2000, 2024, 2026, 2100})
        for (int m = 1; m <= 12; ++m)
            for (int d : {1, 15, DaysInMonth(y, m)}) {
                int yy, mm, dd;
                DecodeDate(EncodeDate(y, m, d), yy, mm, dd);
                // ASSERT ends the test at the first mismatch, so one calendar fault does not flood
                // the log with the rest of the loop.
                ASSERT_EQ(std::tie(yy, mm, dd), std::tie(y, m, d));
            }
    // 2026 is not a leap year, so the 29th of February must be refused with an Exception rather
    // than rolled over into March.
    EXPECT_THROW(EncodeDate(2026, 2, 29), Exception);
    // The week is counted from Sunday as 1.
    EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 13)), 1); // a Sunday
}

TEST(DateUtils, EndOfDayStaysExact) {
    // The end of the day must land on a whole second. Decoding gives 23:59:59 with 0 milliseconds,
    // so a fraction that rounds into the next day, or leaves 999 ms, fails here.
    TDateTime end = EndOfTheDay(EncodeDate(2026, 11, 30));
    int h, mi, s, ms;
    DecodeTime(end, h, mi, s, ms);
    EXPECT_EQ(std::tie(h, mi, s, ms), std::make_tuple(23, 59, 59, 0));
    EXPECT_EQ(DateTimeToIso(end), "2026-11-30 23:59:59");
    // In a leap year, EndOfTheMonth from a mid-February day must reach the 29th.
    EXPECT_EQ(DateTimeToIso(EndOfTheMonth(EncodeDate(2024, 2, 10))), "2024-02-29 23:59:59");
}

TEST(DateUtils, IncMonthClampsTheDay) {
    struct {
        TDateTime From;
        int Months;
        const char* Expected;
    } cases[] = {{EncodeDate(2026, 1, 31), 1, "2026-02-28 00:00:00"},
                 {EncodeDate(2026, 12, 4), -6, "2026-06-04 00:00:00"},
                 {EncodeDate(2024, 3, 31), -1, "2024-02-29 00:00:00"},
                 {EncodeDateTime(2026, 12, 31, 10, 0, 0), 1, "2027-01-31 10:00:00"}};
    // Each case stands alone. The first clamps day 31 to 28, the third clamps day 31 to 29 in a
    // leap year, and the last crosses into the next year while keeping the time of day.
    for (const auto& c : cases)
        EXPECT_EQ(DateTimeToIso(IncMonth(c.From, c.Months)), c.Expected);
}

TEST(DateUtils, TextForms) {
    // Each part has a single digit, so every format must show its zero padding.
    TDateTime t = EncodeDateTime(2026, 3, 7, 9, 5, 4);
    EXPECT_EQ(FormatDateTime("dd.mm.yyyy hh:nn:ss", t), "07.03.2026 09:05:04");
    // Format letters are matched without regard to case, and yy keeps the last two digits of the
    // year.
    EXPECT_EQ(FormatDateTime("DD/MM/YY", t), "07.03.26");
    // Text in single quotes is copied unchanged, and mmm gives the short English month name.
    EXPECT_EQ(FormatDateTime("d mmm yyyy 'г.'", t), "7 Mar 2026 г.");
    // Right after hh, mm is read as minutes (05) and not as the month (03).
    EXPECT_EQ(FormatDateTime("hh:mm", t), "09:05");
    TDateTime parsed = 0;
    // The day.month.year form with a time is accepted, and the ISO form below also takes the T
    // between date and time.
    ASSERT_TRUE(TryStrToDateTime("07.03.2026 09:05:04", parsed));
    EXPECT_EQ(DateTimeToIso(parsed), "2026-03-07 09:05:04");
    ASSERT_TRUE(TryIsoToDateTime("2026-03-07T09:05:04", parsed));
    EXPECT_EQ(DateTimeToIso(parsed), "2026-03-07 09:05:04");
    // Every bad text must make the function return false rather than throw: empty text, an
    // impossible day, month 13, a date without a year, and plain letters.
    for (const char* bad : {"", "31.02.2026", "2026-13-01", "07.03", "x"})
        EXPECT_FALSE(TryStrToDateTime(bad, parsed)) << bad;
}

TEST(SysUtils, NumbersFollowTheSeparator) {
    // The shortest text that reads back as the same value is written, so 0.1 shows no binary tail
    // and 100 gets no decimal part.
    EXPECT_EQ(FloatToStr(2.5), "2.5");
    EXPECT_EQ(FloatToStr(0.1), "0.1");
    EXPECT_EQ(FloatToStr(100), "100");
    EXPECT_EQ(FloatToStr(1234567.125), "1234567.125");
    {
        // The scope changes the separator only until the end of the block. The check after the
        // block shows the point is back.
        TDecimalSeparatorScope comma(',');
        EXPECT_EQ(FloatToStr(2.5), "2,5");
        // StrToFloat follows the same setting, while FloatToStrSep takes its separator as an
        // argument whatever the setting is.
        EXPECT_EQ(StrToFloat("2,5"), 2.5);
        EXPECT_EQ(FloatToStrSep(2.5, '.'), "2.5");
    }
    EXPECT_EQ(FormatSettings().DecimalSeparator, '.');
    // A trailing non-digit makes the whole text invalid. The error is thrown, and no partial
    // number is returned.
    EXPECT_THROW(StrToFloat("2.5x"), Exception);
}

TEST(SysUtils, Windows1251RoundTripAndCase) {
    // Every character here has a one-byte Windows-1251 code, so the conversion there and back must
    // give back the same UTF-8 text.
    std::string text = "Ёлка №5 — «ЭК/ЭКФЦ» ёж";
    std::string cp = Utf8ToCp1251(text);
    // The UTF-8 text is longer than 22 bytes because the Cyrillic letters, the dash and the quotes
    // take several bytes each.
    EXPECT_EQ(cp.size(), 22u); // one byte a character
    EXPECT_EQ(Cp1251ToUtf8(cp), text);
    // A character with no Windows-1251 code becomes a question mark.
    EXPECT_EQ(Utf8ToCp1251("日"), "?");
    // The Cyrillic letters, ё among them, are upper-cased along with the Latin ones.
    EXPECT_EQ(AnsiUpperCase("ёлка Dd"), "ЁЛКА DD");
    EXPECT_TRUE(AnsiSameText("Шаблон", "шАБЛОН"));
    EXPECT_TRUE(HasCyrillic("abc д"));
    EXPECT_FALSE(HasCyrillic("abc"));
}

TEST(Variant, ConversionsAndEquality) {
    EXPECT_EQ(Variant("12").AsInteger(), 12);
    EXPECT_EQ(Variant(2.5).AsString(), "2.5");
    EXPECT_EQ(Variant::Typed(TVarType::varCurrency, 1.25).AsFloat(), 1.25);
    EXPECT_THROW(Variant("abc").AsFloat(), EVariantError);
    EXPECT_THROW(Variant::Null().AsInteger(), EVariantError);
    // == compares values, so 5 and 5.0 are equal, while SameAs also tells the integer apart from
    // the floating type.
    EXPECT_TRUE(Variant(5) == Variant(5.0));
    EXPECT_FALSE(Variant(5).SameAs(Variant(5.0)));
    Variant a = Variant::Array({Variant(1), Variant("x")});
    Variant b = a;
    // The copy owns its own elements: changing an element of b leaves a untouched.
    b.Elements()[1] = Variant("y"); // arrays are values
    EXPECT_EQ(a.Elements()[1].AsString(), "x");
    // With two elements the high bound is 1, so the bounds count from 0.
    EXPECT_EQ(a.HighBound(), 1);
}

TEST(Messaging, SendsReachLiveWindowsOnly) {
    struct TEcho : TMessageWindow {
        // Message 7 answers with the sum of its two parameters, and any other message answers 0.
        LRESULT WndProc(UINT msg, WPARAM w, LPARAM l) override { return msg == 7 ? w + l : 0; }
    };
    HWND handle;
    {
        TEcho echo;
        handle = echo.Handle();
        EXPECT_EQ(SendMessage(handle, 7, 2, 3), 5);
    }
    // The window is gone at this point, so a send to its old handle reaches nothing and returns 0.
    EXPECT_EQ(SendMessage(handle, 7, 2, 3), 0);
}
