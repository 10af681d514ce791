/*
 * Reads and rewrites INI settings files held as a vector of text lines. Each public call loads the
 * whole file through Load, which drops a byte order mark, converts text that is not valid UTF-8
 * from Windows-1251, and splits on "\n" with a trailing "\r" removed. It then locates a section
 * with FindSection and a key with FindKey, and either parses the stored text or edits the lines
 * with ApplyWrite or ApplyDelete. Writes pass CheckWritable before any loading, and they reach
 * disk through Store only when the lines actually changed, so a write that changes nothing leaves
 * the file as it was.
 */
#include "outside/rtl/IniFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "outside/rtl/Texts.h"

namespace hub {

namespace {

// A line "[name]" (blanks allowed around it); false for any other line.
bool ParseSectionLine(const std::string& line, std::string& name) {
    // The closing bracket is searched from the end, so "[a]b]" names "a]b", text after the last
    // "]" is ignored, and "[]" gives an empty name.
    std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[')
        return false;
    size_t close = t.rfind(']');
    if (close == std::string::npos || close == 0)
        return false;
    name = Trim(std::string_view(t).substr(1, close - 1));
    return true;
}

// A line "key=value"; false for comments, blank lines and lines without "=".
bool ParseKeyLine(const std::string& line, std::string& key, std::string& value) {
    std::string t = Trim(line);
    // A line starting with "[" is never a key line, even if it holds "=", so a malformed header
    // cannot pass as a key.
    if (t.empty() || t.front() == ';' || t.front() == '#' || t.front() == '[')
        return false;
    // The first "=" splits the line, so "a=b=c" gives key "a" and value "b=c".
    size_t eq = t.find('=');
    if (eq == std::string::npos)
        return false;
    key = Trim(std::string_view(t).substr(0, eq));
    value = Trim(std::string_view(t).substr(eq + 1));
    // A value written in double quotes keeps its blanks; the quotes are not part of it.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    // A line such as "=x" has an empty key and does not count as a key line.
    return !key.empty();
}

// The range of lines of a section: the header's index and one past its last line.
struct TSectionRange {
    // npos marks a section that was not found; End means something only when Found() is true.
    size_t Header = std::string::npos;
    size_t End = 0;
    bool Found() const { return Header != std::string::npos; }
};

// Returns only the first section whose name matches under AnsiSameText; the next header of any
// name ends it, otherwise it runs to the last line. For "a" in ["[a]","x=1","[b]","[A]"] this
// gives Header 0 and End 2, and the later "[A]" is not part of it.
TSectionRange FindSection(const std::vector<std::string>& lines, const std::string& section, size_t from = 0) {
    TSectionRange range;
    std::string name;
    for (size_t i = from; i < lines.size(); ++i) {
        if (!ParseSectionLine(lines[i], name))
            continue;
        // Any later header closes the range, even one that repeats the same name.
        if (range.Found()) {
            range.End = i;
            return range;
        }
        if (AnsiSameText(name, section))
            range.Header = i;
    }
    if (range.Found())
        range.End = lines.size();
    return range;
}

// Index of the key's line inside the section, or npos.
size_t FindKey(const std::vector<std::string>& lines, const TSectionRange& range, const std::string& key) {
    std::string k, v;
    // Callers check Found() first; the scan stays between the header and End, so a key in another
    // section never matches, and the first match wins.
    for (size_t i = range.Header + 1; i < range.End; ++i)
        if (ParseKeyLine(lines[i], k, v) && AnsiSameText(k, key))
            return i;
    return std::string::npos;
}

// Either "\r" or "\n" would break the line-per-entry layout, since Load splits on "\n" and strips
// a "\r" at the end of a line.
bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// The date-time in the file's form; milliseconds only when there are some.
std::string DateTimeToIniText(TDateTime value) {
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(value, y, mo, d, h, mi, s, ms);
    char buf[48];
    // The milliseconds take three digits, so 5 ms gives ".005"; with zero ms the seconds are the
    // last field.
    if (ms != 0)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", y, mo, d, h, mi, s, ms);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    return buf;
}

// Checks only the sequence lengths set by the lead bytes and that the continuation bytes have the
// form 10xxxxxx; a text cut off inside a sequence fails.
bool IsValidUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        // Lead bytes 110xxxxx, 1110xxxx and 11110xxx give 2, 3 and 4 bytes; a stray continuation
        // byte or 0xF8 and above gives 0 and fails.
        size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > s.size())
            return false;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += len;
    }
    return true;
}

// The file a write replaces: the target of a symbolic link, so the link itself stays.
std::string WriteTarget(const std::string& fileName) {
    char resolved[PATH_MAX];
    struct stat st {};
    // Only a symbolic link is resolved; if lstat or realpath fails, the name as given is used.
    if (::lstat(fileName.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::realpath(fileName.c_str(), resolved))
        return resolved;
    return fileName;
}

} // namespace

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

// section and key are used only in the error text.
std::vector<std::string> TIniFile::Load(const std::string& section, const std::string& key) const {
    std::vector<std::string> lines;
    // fail always throws; it names the section and key only when they are non-empty, so errors
    // from Load("", "") name just the file.
    auto fail = [&](int err) {
        std::string reason = std::strerror(err);
        std::string where, whereRu;
        if (!section.empty()) {
            where = Format(", section [%s]", section.c_str());
            whereRu = Format(", секция [%s]", section.c_str());
        }
        if (!key.empty()) {
            where += Format(", key \"%s\"", key.c_str());
            whereRu += Format(", ключ \"%s\"", key.c_str());
        }
        throw EIniFileError(CaseMessageTxt(
            Format("Файл настроек \"%s\" не удаётся прочитать%s: %s", fileName_.c_str(), whereRu.c_str(), reason.c_str()),
            Format("settings file \"%s\" cannot be read%s: %s", fileName_.c_str(), where.c_str(), reason.c_str())));
    };
    struct stat st {};
    // stat comes before opening so that a missing file can be told apart from other failures,
    // which are reported with their errno.
    if (::stat(fileName_.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return lines; // a missing file reads as empty
        fail(errno);
    }
    if (S_ISDIR(st.st_mode))
        fail(EISDIR);
    std::ifstream in(fileName_, std::ios::binary);
    if (!in.is_open())
        fail(errno ? errno : EACCES);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // bad() reports a read error; reaching the end sets only eof and fail, which are normal here.
    if (in.bad())
        fail(EIO);
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) // UTF-8 byte order mark
        text.erase(0, 3);
    else if (!IsValidUtf8(text))
        text = Cp1251ToUtf8(text); // a file the Windows console wrote; the next write stores UTF-8
    // Splits on "\n" and drops one "\r" before it, so CRLF and LF files read alike. A final
    // newline adds no empty line: "a\nb\n" gives ["a","b"], while "a\n\n" gives ["a",""].
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// Each line gets a "\n" after it, so an empty vector writes an empty file. The text goes into a
// new file beside the target, is flushed with fsync and renamed onto the target. On failure after
// the open, the temporary file is removed and the target keeps its old contents.
void TIniFile::Store(const std::vector<std::string>& lines, const std::string& section, const std::string& key) const {
    auto fail = [&](int err) {
        std::string reason = std::strerror(err);
        std::string where = key.empty() ? "" : Format(", key \"%s\"", key.c_str());
        std::string whereRu = key.empty() ? "" : Format(", ключ \"%s\"", key.c_str());
        throw EIniFileError(CaseMessageTxt(
            Format("Файл настроек \"%s\" не удаётся записать (секция [%s]%s): %s; файл оставлен без изменений",
                   fileName_.c_str(), section.c_str(), whereRu.c_str(), reason.c_str()),
            Format("settings file \"%s\" cannot be written (section [%s]%s): %s; the file is left as it was",
                   fileName_.c_str(), section.c_str(), where.c_str(), reason.c_str())));
    };

    std::string text;
    for (const auto& l : lines) {
        text += l;
        text += '\n';
    }

    // The temporary file lies beside the target, so the rename stays within one file system.
    const std::string target = WriteTarget(fileName_);
    // The counter is shared by every TIniFile in the process, and the pid separates processes; in
    // pid 42, target "a.ini" gives "a.ini.~42.1", then "a.ini.~42.2".
    static unsigned counter = 0;
    std::string tempName;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tempName = Format("%s.~%d.%u", target.c_str(), static_cast<int>(::getpid()), ++counter);
        // O_EXCL makes a taken name fail with EEXIST instead of overwriting a leftover file; any
        // other error stops at once, and up to 100 names are tried.
        fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            fail(errno);
    }
    // If all 100 names are taken, this is reported as EEXIST.
    if (fd < 0)
        fail(EEXIST);

    int err = 0;
    struct stat st {};
    // The new file starts as 0666 less the umask; when the target is a regular file, its
    // permission bits, including set-id and sticky, are copied.
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ::fchmod(fd, st.st_mode & 07777); // keep the rights of the file being replaced
    size_t done = 0;
    // write may store fewer bytes than asked, so the loop goes on from done; EINTR retries, and
    // any other error ends the loop.
    while (done < text.size() && err == 0) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno != EINTR)
                err = errno;
        } else {
            done += static_cast<size_t>(n);
        }
    }
    // The data is flushed before the rename, so the name never points to contents that are not yet
    // on disk; an error from close also counts.
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    // rename replaces the target in one step within one file system, so readers see either the old
    // file or the new one.
    if (err == 0 && ::rename(tempName.c_str(), target.c_str()) != 0)
        err = errno;
    if (err != 0) {
        ::unlink(tempName.c_str());
        fail(err);
    }
}

// The file is loaded afresh on each call; value gets the text after "=", trimmed and unquoted, and
// is left untouched when false is returned.
bool TIniFile::Find(const std::string& section, const std::string& key, std::string& value) const {
    std::vector<std::string> lines = Load(section, key);
    TSectionRange range = FindSection(lines, section);
    if (!range.Found())
        return false;
    size_t at = FindKey(lines, range, key);
    if (at == std::string::npos)
        return false;
    std::string k;
    // The found line is parsed again because FindKey does not return the value.
    ParseKeyLine(lines[at], k, value);
    return true;
}

// Always throws; the value appears in the message as it was read.
void TIniFile::WrongValue(const std::string& section, const std::string& key, const std::string& value,
                          const char* expectedRu, const char* expectedEn) const {
    throw EIniFileError(CaseMessageTxt(
        Format("Файл настроек \"%s\", секция [%s], ключ \"%s\": значение \"%s\" не является %s", fileName_.c_str(),
               section.c_str(), key.c_str(), value.c_str(), expectedRu),
        Format("settings file \"%s\", section [%s], key \"%s\": value \"%s\" is not %s", fileName_.c_str(),
               section.c_str(), key.c_str(), value.c_str(), expectedEn)));
}

// An empty stored value comes back as it is, unlike the typed reads, which replace it with def.
std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
    std::string value;
    return Find(section, key, value) ? value : def;
}

// Runs before the file is touched, so a refused name or value changes nothing; value is null for
// deletions, which need only valid names.
void TIniFile::CheckWritable(const std::string& section, const std::string& key, const std::string* value) const {
    auto refuse = [&](const char* ru, const char* en) {
        throw EIniFileError(CaseMessageTxt(
            Format("Файл настроек \"%s\", секция [%s], ключ \"%s\": %s; ничего не записано", fileName_.c_str(),
                   section.c_str(), key.c_str(), ru),
            Format("settings file \"%s\", section [%s], key \"%s\": %s; nothing was written", fileName_.c_str(),
                   section.c_str(), key.c_str(), en)));
    };
    // A line break would split the header over two lines; names are tested after the same trimming
    // the reader applies.
    if (Trim(section).empty() || HasLineBreak(section) || section.find(']') != std::string::npos)
        refuse("недопустимое имя секции", "the section name is empty or holds \"]\" or a line break");
    // The empty test comes first, so front() is taken only on a non-empty key. The first character
    // is tested as ParseKeyLine tests it, and a key "a=b" would read back as key "a".
    if (Trim(key).empty() || HasLineBreak(key) || key.find('=') != std::string::npos ||
        std::string(";#[").find(Trim(key).front()) != std::string::npos)
        refuse("недопустимое имя ключа",
               "the key name is empty, holds \"=\" or a line break, or starts with \";\", \"#\" or \"[\"");
    if (value && HasLineBreak(*value))
        refuse("значение содержит перевод строки", "the value holds a line break");
}

namespace {

// Sets the key's line in the section (adding the section or the key when absent); true when the
// lines changed.
bool ApplyWrite(std::vector<std::string>& lines, const std::string& section, const std::string& key,
                const std::string& value) {
    // Blanks at either end, or quotes around the whole value, would be lost on reading without quotes.
    std::string stored = value;
    // A value " x" is stored as "\" x\"" and reads back as " x"; a value "\"q\"" is stored with a
    // second pair of quotes, so reading strips only the outer pair.
    if (!value.empty() && (static_cast<unsigned char>(value.front()) <= ' ' ||
                           static_cast<unsigned char>(value.back()) <= ' ' ||
                           (value.size() >= 2 && value.front() == '"' && value.back() == '"')))
        stored = Quoted(value);
    // The key is trimmed as ParseKeyLine trims it; the caller's letter case replaces the stored
    // one.
    std::string line = Trim(key) + "=" + stored;

    TSectionRange range = FindSection(lines, section);
    if (!range.Found()) {
        // A blank line separates a new section from a non-blank last line; an empty file gets no
        // blank line before it.
        if (!lines.empty() && !Trim(lines.back()).empty())
            lines.emplace_back();
        lines.push_back("[" + Trim(section) + "]");
        lines.push_back(line);
        return true;
    }
    size_t at = FindKey(lines, range, key);
    if (at != std::string::npos) {
        // An identical line counts as no change, and the caller then skips Store.
        if (lines[at] == line)
            return false;
        lines[at] = line;
        return true;
    }
    // After the section's last non-blank line, so blank separator lines stay where they are.
    size_t insertAt = range.End;
    // For ["[a]","x=1","","[b]"], End is 3, the blank line moves the insertion point back to 2,
    // and "y=2" lands after "x=1"; an empty section gets the key right after its header.
    while (insertAt > range.Header + 1 && Trim(lines[insertAt - 1]).empty())
        --insertAt;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), line);
    return true;
}

// Removes the key's line; true when there was one.
bool ApplyDelete(std::vector<std::string>& lines, const std::string& section, const std::string& key) {
    // Only the first match in the first matching section goes; a later duplicate in that section
    // then becomes the one that is read.
    TSectionRange range = FindSection(lines, section);
    if (!range.Found())
        return false;
    size_t at = FindKey(lines, range, key);
    if (at == std::string::npos)
        return false;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

} // namespace

// The file is reloaded for every write, so changes other programs made since the last call are
// kept.
void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    CheckWritable(section, key, &value);
    std::vector<std::string> lines = Load(section, key);
    if (ApplyWrite(lines, section, key, value))
        Store(lines, section, key);
}

void TIniFile::WriteValues(const std::string& section,
                           const std::vector<std::pair<std::string, std::optional<std::string>>>& values) {
    // All entries are checked before loading, so one bad name or value throws before anything
    // changes; entries then apply in order, so a key listed twice ends with its last entry.
    for (const auto& [key, value] : values)
        CheckWritable(section, key, value ? &*value : nullptr);
    std::vector<std::string> lines = Load(section, "");
    bool changed = false;
    for (const auto& [key, value] : values)
        changed = (value ? ApplyWrite(lines, section, key, *value) : ApplyDelete(lines, section, key)) || changed;
    if (changed)
        Store(lines, section, "");
}

// Always ".", whatever FormatSettings holds, so the file reads the same under any setting.
std::string TIniFile::FloatText(double value) { return FloatToStrSep(value, '.'); }

std::string TIniFile::DateTimeText(TDateTime value) { return DateTimeToIniText(value); }

std::string TIniFile::DateText(TDateTime value) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    return Format("%04d-%02d-%02d", y, m, d);
}

// An optional sign, then "$" or "0x" for hexadecimal, then digits parsed into long long; "-$1F"
// gives -31, and "0x" alone is too short for the prefix and fails as decimal.
int TIniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
    std::string text;
    if (!Find(section, key, text) || text.empty())
        return def;
    std::string_view t = text;
    bool negative = false;
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    int base = 10;
    if (t.size() > 1 && t.front() == '$') {
        base = 16;
        t.remove_prefix(1);
    } else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.remove_prefix(2);
    }
    long long v = 0;
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v, base);
    // t.empty() catches a bare sign such as "-".
    if (t.empty() || ec != std::errc() || ptr != t.data() + t.size())
        WrongValue(section, key, text, "целым числом", "an integer");
    if (negative)
        v = -v;
    // The range is checked after negation, so "-2147483648" is accepted and "2147483648" is not;
    // numbers beyond long long have already failed with out_of_range.
    if (v < INT_MIN || v > INT_MAX)
        WrongValue(section, key, text, "целым числом в пределах 32 бит", "an integer within 32 bits");
    return static_cast<int>(v);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
    WriteString(section, key, std::to_string(value));
}

// "true" and "false" are matched in ASCII case only; anything else must be a decimal integer that
// TryStrToInt accepts, so "2" is true and "yes" is an error.
bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
    std::string text;
    if (!Find(section, key, text) || text.empty())
        return def;
    if (SameText(text, "true"))
        return true;
    if (SameText(text, "false"))
        return false;
    long long v = 0;
    if (!TryStrToInt(text, v))
        WrongValue(section, key, text, "логическим значением (0 или 1)", "a Boolean (0 or 1)");
    return v != 0;
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

// Every "," becomes ".", so "1,5" reads as 1.5 but "1,000.5" becomes "1.000.5" and fails;
// FormatSettings is not consulted here.
double TIniFile::ReadFloat(const std::string& section, const std::string& key, double def) const {
    std::string text;
    if (!Find(section, key, text) || text.empty())
        return def;
    std::string t = text;
    for (char& c : t)
        if (c == ',')
            c = '.';
    const char* begin = t.data();
    // from_chars takes no "+", so one is skipped; the text is not empty here, so the first
    // character exists.
    if (*begin == '+')
        ++begin;
    double v = 0;
    auto [ptr, ec] = std::from_chars(begin, t.data() + t.size(), v);
    if (ec != std::errc() || ptr != t.data() + t.size())
        WrongValue(section, key, text, "числом", "a number");
    return v;
}

void TIniFile::WriteFloat(const std::string& section, const std::string& key, double value) {
    WriteString(section, key, FloatText(value));
}

TDateTime TIniFile::ReadDateTime(const std::string& section, const std::string& key, TDateTime def) const {
    std::string text;
    if (!Find(section, key, text) || text.empty())
        return def;
    TDateTime value = 0;
    if (!TryStrToDateTime(text, value))
        WrongValue(section, key, text, "датой и временем (ГГГГ-ММ-ДД ЧЧ:ММ:СС)",
                   "a date and time (YYYY-MM-DD HH:MM:SS)");
    return value;
}

void TIniFile::WriteDateTime(const std::string& section, const std::string& key, TDateTime value) {
    WriteString(section, key, DateTimeText(value));
}

TDateTime TIniFile::ReadDate(const std::string& section, const std::string& key, TDateTime def) const {
    std::string text;
    if (!Find(section, key, text) || text.empty())
        return def;
    TDateTime value = 0;
    if (!TryStrToDateTime(text, value))
        WrongValue(section, key, text, "датой (ГГГГ-ММ-ДД)", "a date (YYYY-MM-DD)");
    // DateOf drops the time, so a stored date-time reads as its day.
    return DateOf(value);
}

void TIniFile::WriteDate(const std::string& section, const std::string& key, TDateTime value) {
    WriteString(section, key, DateText(value));
}

bool TIniFile::SectionExists(const std::string& section) const {
    return FindSection(Load(section, ""), section).Found();
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
    std::string value;
    return Find(section, key, value);
}

// Lists every key line of the first matching section in file order, duplicates included, spelled
// as stored.
std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
    std::vector<std::string> keys;
    std::vector<std::string> lines = Load(section, "");
    TSectionRange range = FindSection(lines, section);
    if (!range.Found())
        return keys;
    std::string k, v;
    for (size_t i = range.Header + 1; i < range.End; ++i)
        if (ParseKeyLine(lines[i], k, v))
            keys.push_back(k);
    return keys;
}

// Every header is listed, so a name that appears twice is listed twice.
std::vector<std::string> TIniFile::ReadSections() const {
    std::vector<std::string> names;
    std::string name;
    for (const auto& l : Load("", ""))
        if (ParseSectionLine(l, name))
            names.push_back(name);
    return names;
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key) {
    std::vector<std::string> lines = Load(section, key);
    if (ApplyDelete(lines, section, key))
        Store(lines, section, key);
}

void TIniFile::EraseSection(const std::string& section) {
    std::vector<std::string> lines = Load(section, "");
    bool changed = false;
    // The search repeats after each removal, so every section with the name goes, unlike the
    // reads, which see only the first.
    for (TSectionRange range = FindSection(lines, section); range.Found(); range = FindSection(lines, section)) {
        // The blank lines that separated the section from the next one go with it.
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(range.Header),
                    lines.begin() + static_cast<std::ptrdiff_t>(range.End));
        changed = true;
    }
    // Blank lines left at the end are dropped: erasing "b" from ["[a]","x=1","","[b]","y=2"]
    // leaves ["[a]","x=1"].
    if (changed) {
        while (!lines.empty() && Trim(lines.back()).empty())
            lines.pop_back();
        Store(lines, section, "");
    }
}

} // namespace hub
