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

// A format compiled once per statement: one code a piece, 'Y' 'M' 'D' 'H' 'I' 'S' for the elements
// YYYY MM DD HH24 MI SS, and '=' followed by a character to copy.
struct TToCharFormat {
    std::string Codes;
    std::string Error; // not empty: the format holds an element the conversion does not know
    size_t Room = 0;   // bytes of the longest result
};

inline TToCharFormat CompileToCharFormat(const char* format)
{
    TToCharFormat r;
    for (const char* f = format; *f;) {
        char a = static_cast<char>(std::toupper(static_cast<unsigned char>(f[0])));
        char b = a ? static_cast<char>(std::toupper(static_cast<unsigned char>(f[1]))) : 0;
        if (strncasecmp(f, "YYYY", 4) == 0) {
            r.Codes += 'Y';
            r.Room += 4;
            f += 4;
        } else if (strncasecmp(f, "HH24", 4) == 0) {
            r.Codes += 'H';
            r.Room += 2;
            f += 4;
        } else if ((a == 'M' && (b == 'M' || b == 'I')) || (a == 'D' && b == 'D') || (a == 'S' && b == 'S')) {
            r.Codes += a == 'M' && b == 'I' ? 'I' : a;
            r.Room += 2;
            f += 2;
        } else if (std::isalpha(static_cast<unsigned char>(a))) {
            r.Error = std::string("TO_CHAR: the format \"") + format +
                      "\" holds an element other than YYYY, MM, DD, HH24, MI and SS";
            return r;
        } else {
            r.Codes += '=';
            r.Codes += *f++;
            r.Room += 1;
        }
    }
    return r;
}

// Writes value (an ISO date text of n bytes) in the compiled format into out (format.Room bytes);
// returns the length written, or -1 when value is not such a date.
inline int FormatIsoDate(const char* value, int n, const TToCharFormat& format, char* out)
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
    const std::string& c = format.Codes;
    for (size_t i = 0; i < c.size(); ++i) {
        switch (c[i]) {
        case 'Y': std::memcpy(o, value, 4); o += 4; continue;
        case 'M': std::memcpy(o, value + 5, 2); break;
        case 'D': std::memcpy(o, value + 8, 2); break;
        case 'H': std::memcpy(o, time + 11, 2); break;
        case 'I': std::memcpy(o, time + 14, 2); break;
        case 'S': std::memcpy(o, time + 17, 2); break;
        default: *o++ = c[++i]; continue;
        }
        o += 2;
    }
    return static_cast<int>(o - out);
}

inline void SqliteToCharWith(sqlite3_context* ctx, sqlite3_value* date, const TToCharFormat& format)
{
    if (!format.Error.empty()) {
        sqlite3_result_error(ctx, format.Error.c_str(), -1);
        return;
    }
    if (sqlite3_value_type(date) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const char* value = reinterpret_cast<const char*>(sqlite3_value_text(date));
    int n = sqlite3_value_bytes(date);
    char small[64];
    std::string large(format.Room > sizeof small ? format.Room : 0, '\0');
    char* out = format.Room > sizeof small ? large.data() : small;
    int written = FormatIsoDate(value, n, format, out);
    if (written < 0)
        sqlite3_result_null(ctx);
    else
        sqlite3_result_text(ctx, out, written, SQLITE_TRANSIENT);
}

inline void SqliteToChar(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // The format is nearly always a constant of the statement: compiled for its first row only.
    auto* format = static_cast<TToCharFormat*>(sqlite3_get_auxdata(ctx, 1));
    if (!format) {
        const char* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
        if (!text) {
            sqlite3_result_error(ctx, "TO_CHAR: the format is NULL", -1);
            return;
        }
        sqlite3_set_auxdata(ctx, 1, new TToCharFormat(CompileToCharFormat(text)),
                            [](void* p) { delete static_cast<TToCharFormat*>(p); });
        format = static_cast<TToCharFormat*>(sqlite3_get_auxdata(ctx, 1));
        if (!format) { // SQLite could not keep it
            TToCharFormat once = CompileToCharFormat(text);
            return SqliteToCharWith(ctx, argv[0], once);
        }
    }
    SqliteToCharWith(ctx, argv[0], *format);
}

inline void RegisterSqliteToChar(sqlite3* db)
{
    sqlite3_create_function(db, "TO_CHAR", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, SqliteToChar, nullptr, nullptr);
}

} // namespace hub::db
