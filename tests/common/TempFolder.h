// A scratch folder for one test, removed afterwards, with helpers to write and read its files.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <algorithm>
#include <string>
#include <vector>

#include "outside/rtl/SysUtils.h"
#include "outside/rtl/Texts.h"

namespace hub::test {

class TTempFolder {
public:
    TTempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "hubcommon.XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TTempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    void WriteFile(const std::string& name, const std::string& text) const {
        std::ofstream(path_ + "/" + name, std::ios::binary) << text;
    }
    std::string ReadFile(const std::string& name) const {
        std::ifstream in(path_ + "/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Names of the entries of the folder, sorted.
    std::string Listing() const {
        std::string names;
        std::vector<std::string> all;
        for (const auto& e : std::filesystem::directory_iterator(path_))
            all.push_back(e.path().filename().string());
        std::sort(all.begin(), all.end());
        for (const auto& n : all)
            names += n + " ";
        return names;
    }

private:
    std::string path_;
};

// Sets the process-wide decimal separator for a test and restores it.
class TLocaleScope {
public:
    explicit TLocaleScope(char decimalSeparator) : saved_(FormatSettings().DecimalSeparator) {
        FormatSettings().DecimalSeparator = decimalSeparator;
    }
    ~TLocaleScope() { FormatSettings().DecimalSeparator = saved_; }

private:
    char saved_;
};

// Sets the interface language for a test and restores it.
class TLanguageScope {
public:
    explicit TLanguageScope(TInterfaceLanguage language) : saved_(InterfaceLanguage()) {
        SetInterfaceLanguage(language);
    }
    ~TLanguageScope() { SetInterfaceLanguage(saved_); }

private:
    TInterfaceLanguage saved_;
};

} // namespace hub::test
