#pragma once
// TO_CHAR(date, format) for SQLite connections: the server's date-to-text conversion, so that routine
// bodies write "TO_CHAR(t.DATEOF, 'DD.MM.YYYY HH24:MI:SS')" as they would on the server. Dates are
// the ISO texts the database stores ("YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS"). The format knows YYYY,
// MM, DD, HH24, MI and SS; other letters are refused, everything else is copied. A NULL date, or a
// text that is not such a date, gives NULL, as SQLite's own date functions do.
//
// Header-only, because the database generator prepares the routine bodies on a bare connection.
#include <sqlite3.h>
#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>

namespace hub::db {

// The length of the format element at f (0 for a character copied as it is), or -1 for a letter that
// is no element.
inline int ToCharElement(const char* f)
{
    for (const char* e : {"YYYY", "HH24", "MM", "DD", "MI", "SS"})
        if (strncasecmp(f, e, std::strlen(e)) == 0)
            return static_cast<int>(std::strlen(e));
    return std::isalpha(static_cast<unsigned char>(*f)) ? -1 : 0;
}

// Writes value (an ISO date text of n bytes) in format into out, which holds as many bytes as the
// format (no element is longer in the result than in the format); returns the length written, or -1
// when value is not such a date. The format must have been checked with ToCharElement.
inline int FormatIsoDate(const char* value, int n, const char* format, char* out)
{
    auto digits = [&](int from, int count) {
        for (int i = from; i < from + count; ++i)
            if (i >= n || !std::isdigit(static_cast<unsigned char>(value[i])))
                return false;
        return true;
    };
    if (!(n >= 10 && digits(0, 4) && value[4] == '-' && digits(5, 2) && value[7] == '-' && digits(8, 2)))
        return -1;
    bool hasTime = n >= 19 && (value[10] == ' ' || value[10] == 'T') && digits(11, 2) && value[13] == ':' &&
                   digits(14, 2) && value[16] == ':' && digits(17, 2);
    if (n > 10 && !hasTime)
        return -1;
    static const char kMidnight[] = "0000-00-00 00:00:00";
    const char* time = hasTime ? value : kMidnight; // a plain date stands for its midnight
    char* o = out;
    for (const char* f = format; *f;) {
        int len = ToCharElement(f);
        if (len == 0) {
            *o++ = *f++;
            continue;
        }
        char a = static_cast<char>(std::toupper(static_cast<unsigned char>(f[0])));
        char b = static_cast<char>(std::toupper(static_cast<unsigned char>(f[1])));
        const char* from = a == 'Y'             ? value
                           : a == 'M' && b == 'M' ? value + 5
                           : a == 'D'             ? value + 8
                           : a == 'H'             ? time + 11
                           : a == 'M'             ? time + 14
                                                  : time + 17;
        int width = a == 'Y' ? 4 : 2;
        std::memcpy(o, from, width);
        o += width;
        f += len;
    }
    return static_cast<int>(o - out);
}

inline void SqliteToChar(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const char* format = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    if (!format) {
        sqlite3_result_error(ctx, "TO_CHAR: the format is NULL", -1);
        return;
    }
    for (const char* f = format; *f;) {
        int len = ToCharElement(f);
        if (len < 0) {
            std::string msg = std::string("TO_CHAR: the format \"") + format +
                              "\" holds an element other than YYYY, MM, DD, HH24, MI and SS";
            sqlite3_result_error(ctx, msg.c_str(), -1);
            return;
        }
        f += len ? len : 1;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const char* value = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    int n = sqlite3_value_bytes(argv[0]);
    size_t room = std::strlen(format);
    char small[64];
    std::string large(room > sizeof small ? room : 0, '\0');
    char* out = room > sizeof small ? large.data() : small;
    int written = FormatIsoDate(value, n, format, out);
    if (written < 0)
        sqlite3_result_null(ctx);
    else
        sqlite3_result_text(ctx, out, written, SQLITE_TRANSIENT);
}

inline void RegisterSqliteToChar(sqlite3* db)
{
    sqlite3_create_function(db, "TO_CHAR", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, SqliteToChar, nullptr, nullptr);
}

} // namespace hub::db
