/*
 * Keeps the process-wide mail queue as a vector of address entries, each with its list of distinct
 * file paths, and converts file lists to and from comma text. Add keeps the vector sorted by
 * upper-cased address, so the positions used by Address, Files, Delete and IndexOf shift whenever
 * an address is added or removed. DropVanished removes whole entries and never prunes single
 * files.
 */
#include "FormReposit/uFilesForEMail.h"

#include <algorithm>
#include <filesystem>

#include "outside/rtl/SysUtils.h"

namespace fs = std::filesystem;

namespace hub {

// The function-local static is built on the first call and lives until the process ends, so every
// window of the process shares one queue.
TFilesForEMail& FilesForEMail() {
    static TFilesForEMail queue;
    return queue;
}

void TFilesForEMail::Add(const std::string& address, const std::string& file) {
    std::string key = AnsiUpperCase(address);
    // The comparator upper-cases each stored address so the binary search follows the same
    // case-insensitive order that inserts keep.
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const TEntry& e, const std::string& k) { return AnsiUpperCase(e.Address) < k; });
    // On a case-insensitive match the first spelling stays; otherwise the address is inserted at
    // the search position, keeping the order.
    if (it == entries_.end() || AnsiUpperCase(it->Address) != key) it = entries_.insert(it, TEntry{address, {}});
    // A report saved again over the same file (overwriting) is one attachment, not two.
    if (std::find(it->Files.begin(), it->Files.end(), file) == it->Files.end()) it->Files.push_back(file);
}

std::string TFilesForEMail::Files(int i) const { return CommaText(FileList(i)); }

void TFilesForEMail::Delete(int i) {
    if (i < 0 || i >= Count()) return;
    entries_.erase(entries_.begin() + i);
}

int TFilesForEMail::IndexOf(const std::string& address) const {
    for (int i = 0; i < Count(); ++i)
        if (AnsiSameText(entries_[static_cast<size_t>(i)].Address, address)) return i;
    return -1;
}

// File paths compare exactly, letter case included, while addresses compare ignoring case.
bool TFilesForEMail::QueuedForOther(const std::string& address, const std::string& file) const {
    for (const TEntry& e : entries_)
        if (!AnsiSameText(e.Address, address) && std::find(e.Files.begin(), e.Files.end(), file) != e.Files.end())
            return true;
    return false;
}

bool TFilesForEMail::DropVanished() {
    size_t before = entries_.size();
    // An entry with an empty file list is dropped too, since none_of over nothing is true; an
    // error from exists counts as a missing file.
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [](const TEntry& e) {
                                      std::error_code ec;
                                      return std::none_of(e.Files.begin(), e.Files.end(), [&](const std::string& f) {
                                          return fs::exists(f, ec);
                                      });
                                  }),
                   entries_.end());
    return entries_.size() != before;
}

std::string CommaText(const std::vector<std::string>& items) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& item = items[i];
        if (i) text += ',';
        // Quoting example: ["a b", "x"] gives "a b",x with the first item in double quotes; inner
        // quotes are doubled.
        bool quote = item.empty() || item.find_first_of(" ,\"\t") != std::string::npos;
        if (quote)
            text += "\"" + StringReplaceAll(item, "\"", "\"\"") + "\"";
        else
            text += item;
    }
    return text;
}

// Quoted items lose their quotes and undouble inner ones, with text between a closing quote and
// the next comma skipped; unquoted items are not trimmed. "" gives no items and "a," gives
// ["a",""].
std::vector<std::string> ParseCommaText(const std::string& text) {
    std::vector<std::string> items;
    size_t i = 0;
    while (i < text.size()) {
        std::string item;
        if (text[i] == '"') {
            ++i;
            while (i < text.size()) {
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
            while (i < text.size() && text[i] != ',') ++i;
        } else {
            while (i < text.size() && text[i] != ',') item += text[i++];
        }
        items.push_back(item);
        if (i < text.size() && text[i] == ',') {
            ++i;
            // Without this, a comma at the very end would end the loop and lose the empty last
            // item.
            if (i == text.size()) items.push_back("");
        }
    }
    return items;
}

} // namespace hub
