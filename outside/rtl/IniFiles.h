// INI settings files as the console's run time reads and writes them: sections of "key=value" lines,
// typed reads, and writes that never leave a half-written file behind.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "outside/rtl/DateUtils.h"
#include "outside/rtl/SysUtils.h"

namespace hub {

// A settings file that cannot be read or written, or a value of the wrong type in it. The text names
// the file, and where it applies the section, the key and the value.
class EIniFileError : public Exception {
public:
    using Exception::Exception;
};

// One INI file. The object holds only the file name: every read parses the file afresh, so a change
// made by another program is seen at the next read, and every write rewrites the file through a
// temporary file renamed onto it.
//
// Sections and keys are matched without regard to letter case (Latin and Cyrillic); the first
// matching section and key win, as the console's run time reads them. A missing file reads as empty.
// Empty values read as the caller's default. Numbers are written with "." whatever the locale; dates
// are written as "YYYY-MM-DD" and date-times as "YYYY-MM-DD HH:MM:SS[.zzz]".
class TIniFile {
public:
    explicit TIniFile(std::string fileName);

    const std::string& FileName() const { return fileName_; }

    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    void WriteString(const std::string& section, const std::string& key, const std::string& value);

    // Decimal, or hexadecimal with "0x" or "$"; a value outside the 32-bit range is an error.
    int ReadInteger(const std::string& section, const std::string& key, int def) const;
    void WriteInteger(const std::string& section, const std::string& key, int value);

    // "1"/"0" (any integer: non-zero is true), or "true"/"false" in any case.
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;
    void WriteBool(const std::string& section, const std::string& key, bool value);

    // Reads "." (and, for files edited by hand, ","); always writes ".".
    double ReadFloat(const std::string& section, const std::string& key, double def) const;
    void WriteFloat(const std::string& section, const std::string& key, double value);

    // Reads the ISO form, or a date in the order of the short date format with an optional time.
    TDateTime ReadDateTime(const std::string& section, const std::string& key, TDateTime def) const;
    void WriteDateTime(const std::string& section, const std::string& key, TDateTime value);
    // The day of a stored date or date-time, without its time.
    TDateTime ReadDate(const std::string& section, const std::string& key, TDateTime def) const;
    void WriteDate(const std::string& section, const std::string& key, TDateTime value);

    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;
    // Names of the keys of a section, in file order.
    std::vector<std::string> ReadSection(const std::string& section) const;
    // Names of all sections, in file order.
    std::vector<std::string> ReadSections() const;

    // Writes several keys of a section in one rewrite of the file, so they change together or not at
    // all; a key without a value is deleted.
    void WriteValues(const std::string& section,
                     const std::vector<std::pair<std::string, std::optional<std::string>>>& values);

    // The texts the typed writes store, for WriteValues.
    static std::string FloatText(double value);
    static std::string DateTimeText(TDateTime value);
    static std::string DateText(TDateTime value);

    // Removing what is not there leaves the file untouched.
    void DeleteKey(const std::string& section, const std::string& key);
    void EraseSection(const std::string& section);

private:
    // The lines of the file; empty when the file does not exist.
    std::vector<std::string> Load(const std::string& section, const std::string& key) const;
    // Writes the lines to a temporary file beside the target and renames it onto the target.
    void Store(const std::vector<std::string>& lines, const std::string& section, const std::string& key) const;
    // Refuses names and values that the file cannot hold (line breaks, "=" in a key, ...).
    void CheckWritable(const std::string& section, const std::string& key, const std::string* value) const;
    // The stored text of a key; false when the section or key is absent.
    bool Find(const std::string& section, const std::string& key, std::string& value) const;
    [[noreturn]] void WrongValue(const std::string& section, const std::string& key, const std::string& value,
                                 const char* expectedRu, const char* expectedEn) const;

    std::string fileName_;
};

} // namespace hub
