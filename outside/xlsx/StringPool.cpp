/*
 * Interns texts: each distinct text is copied once into arena blocks and gets the next id, so ids
 * run from 0 to Count() - 1 in order of first appearance. A power-of-two hash table with linear
 * probing maps each text to its id + 1 and doubles once it is more than half full.
 */
#include "outside/xlsx/StringPool.h"

#include <algorithm>
#include <cstring>

namespace hub::xlsx {

namespace {
// A text longer than one block gets a block of its own size.
constexpr size_t kBlock = 1 << 20;
}

// The table starts at 1024 slots with mask 1023; sizes stay powers of two so "& mask_" can stand
// in for a modulo.
TStringPool::TStringPool() {
    table_.assign(1024, 0);
    mask_ = table_.size() - 1;
}

uint64_t TStringPool::Hash(std::string_view s) {
    // FNV-1a over 8-byte words, then a final mix; texts are short and many.
    uint64_t h = 1469598103934665603ull ^ s.size();
    size_t i = 0;
    // Words are copied with memcpy to avoid unaligned reads. An 11-byte text hashes one word here,
    // then 3 single bytes below.
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        h = (h ^ w) * 1099511628211ull;
        h ^= h >> 29;
    }
    for (; i < s.size(); ++i)
        h = (h ^ static_cast<unsigned char>(s[i])) * 1099511628211ull;
    h ^= h >> 32;
    h *= 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

std::string_view TStringPool::Get(uint32_t id) const {
    const TSpan &sp = offsets_[id];
    return std::string_view(blocks_[sp.Block].get() + sp.Offset, sp.Length);
}

void TStringPool::Rehash() {
    std::vector<uint32_t> t(table_.size() * 2, 0);
    uint64_t mask = t.size() - 1;
    for (uint32_t id = 0; id < offsets_.size(); ++id) {
        uint64_t h = Hash(Get(id)) & mask;
        while (t[h])
            h = (h + 1) & mask;
        t[h] = id + 1;
    }
    table_.swap(t);
    mask_ = mask;
}

uint32_t TStringPool::Intern(std::string_view text) {
    uint64_t h = Hash(text) & mask_;
    while (uint32_t e = table_[h]) {
        if (Get(e - 1) == text)
            return e - 1;
        h = (h + 1) & mask_;
    }
    // A new block is started when the text does not fit; the unused rest of the old block stays
    // empty.
    if (blocks_.empty() || blockUsed_ + text.size() > blockSize_) {
        size_t size = std::max(kBlock, text.size());
        blocks_.emplace_back(new char[size]);
        blockSize_ = size;
        blockUsed_ = 0;
    }
    std::memcpy(blocks_.back().get() + blockUsed_, text.data(), text.size());
    offsets_.push_back({static_cast<uint32_t>(blocks_.size() - 1), static_cast<uint32_t>(blockUsed_),
                        static_cast<uint32_t>(text.size())});
    blockUsed_ += text.size();
    uint32_t id = static_cast<uint32_t>(offsets_.size() - 1);
    table_[h] = id + 1;
    // With 1024 slots, the table doubles after the 513th text.
    if (offsets_.size() * 2 > table_.size())
        Rehash();
    return id;
}

size_t TStringPool::MemoryBytes() const {
    return blocks_.size() * kBlock + offsets_.capacity() * sizeof(TSpan) +
           table_.capacity() * sizeof(uint32_t);
}

} // namespace hub::xlsx
