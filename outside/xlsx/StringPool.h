// Interned texts of a workbook: each distinct text stored once in a growing arena and named by its
// index, which is also its position in the shared string table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hub::xlsx {

class TStringPool {
public:
    TStringPool();
    // The index of the text, adding it when new.
    uint32_t Intern(std::string_view text);
    std::string_view Get(uint32_t id) const;
    uint32_t Count() const { return static_cast<uint32_t>(offsets_.size()); }
    // Bytes held, for the benchmarks.
    size_t MemoryBytes() const;

private:
    struct TSpan {
        uint32_t Block, Offset, Length;
    };
    void Rehash();
    static uint64_t Hash(std::string_view s);

    // Texts live in blocks that never move, so views stay valid while the pool grows.
    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t blockUsed_ = 0, blockSize_ = 0;
    std::vector<TSpan> offsets_;
    std::vector<uint32_t> table_; // open addressing; 0 = empty, else id + 1
    uint64_t mask_ = 0;
};

} // namespace hub::xlsx
