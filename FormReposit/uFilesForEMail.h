// The queue of e-mail jobs of the process: the reports prepared for each recipient, kept from the
// moment they are saved until they are sent, deleted or the jobs are cancelled. The queue outlives
// the window, so a window opened again in the same process sees it.
#pragma once

#include <string>
#include <vector>

namespace hub {

class TFilesForEMail {
public:
    // Adds the address when absent (letter case ignored, the first spelling kept), then appends the
    // file to its list unless it is there already.
    void Add(const std::string& address, const std::string& file);
    // Number of addresses.
    int Count() const { return static_cast<int>(entries_.size()); }
    // The i-th address, in the queue's sorted order; the real address the reports are mailed to.
    const std::string& Address(int i) const { return entries_.at(static_cast<size_t>(i)).Address; }
    // The i-th address's files as comma text (items with blanks, commas or quotes in double quotes).
    std::string Files(int i) const;
    const std::vector<std::string>& FileList(int i) const { return entries_.at(static_cast<size_t>(i)).Files; }
    // Removes entry i (nothing when i is beyond the end).
    void Delete(int i);
    void Clear() { entries_.clear(); }
    // The position of an address, -1 when it is not queued.
    int IndexOf(const std::string& address) const;
    // Whether the file is queued for an address other than the given one.
    bool QueuedForOther(const std::string& address, const std::string& file) const;
    // Drops the entries none of whose files exists any more; true when one was dropped.
    bool DropVanished();

private:
    struct TEntry {
        std::string Address;
        std::vector<std::string> Files;
    };
    std::vector<TEntry> entries_;
};

// The one queue of the process.
TFilesForEMail& FilesForEMail();

// The comma text of a list, and back.
std::string CommaText(const std::vector<std::string>& items);
std::vector<std::string> ParseCommaText(const std::string& text);

} // namespace hub
