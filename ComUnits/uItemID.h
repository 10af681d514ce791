// Item lists: objects picked from the database (emitents, clients, cards, points of service) and
// objects a report counts, each a row of values keyed by its first value, held in lists that refuse
// duplicates and give the comma-separated texts that stored selections and queries need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "outside/rtl/Variant.h"

namespace hub {

class TDBItemList;

// One picked object: its row of values (element 0 is the key) and its name.
class TDBItem {
public:
    // Keeps a copy of the values; values that are not an array are reported and kept all the same.
    explicit TDBItem(const Variant& values);
    // A one-element row holding the key as a floating-point number.
    TDBItem(double key, const std::string& name);
    virtual ~TDBItem() = default;

    const Variant& Values() const { return values_; }
    // The key (element 0) as a number; throws EAssertionFailed for empty values, an empty array or
    // values that are not an array.
    double GetID() const;

    // Every value as text followed by a blank, in brackets, then the name: "[5 A ] N".
    virtual std::string ValuesText() const;
    // The caption when set; otherwise "[key] name" with ShowKey, or the name.
    virtual std::string DisplayText() const;

    std::string Name;
    std::string Caption;
    bool ShowKey = false;
    TDBItemList* Owner() const { return owner_; }

private:
    friend class TDBItemList;
    Variant values_;
    TDBItemList* owner_ = nullptr;
};

// Items picked from the database, owned by the list; duplicates are refused. The all flag means the
// list stands for "all" and restricts nothing.
class TDBItemList {
public:
    TDBItemList() = default;
    TDBItemList(const TDBItemList&) = delete;
    TDBItemList& operator=(const TDBItemList&) = delete;
    virtual ~TDBItemList() = default;

    // True when the item is a duplicate: it stays with the caller. Otherwise the list takes it
    // (item becomes null), becomes its owner and false is returned.
    bool Add(std::unique_ptr<TDBItem>& item);
    // As above; a refused duplicate is freed.
    bool Add(std::unique_ptr<TDBItem>&& item);

    // True when an item with equal values is held (numbers compared by value, texts by bytes).
    virtual bool IsDuplicate(const TDBItem& item);
    // Frees every item and clears the all flag.
    virtual void Clear();

    int Count() const { return static_cast<int>(items_.size()); }
    TDBItem& Items(int index) const { return *items_.at(static_cast<size_t>(index)); }

    bool All = false;
    std::string KeyFieldName = "ID";

    // The values text of every item followed by "; ".
    std::string ValuesText() const;
    // Element index of every item's row, joined by ","; numbers with "." whatever the locale, texts
    // as they are. The result travels as a bound value, never spliced into SQL text.
    std::string GetsParamList(int index) const;
    // GetID of every item with "." as decimal separator, joined by ",".
    std::string KeyList() const;
    // The translated "all" text that selection panels show while the all flag is set.
    static std::string AllText();

protected:
    // Called after the list took an item.
    virtual void Accepted(const TDBItem& item) {}

    std::vector<std::unique_ptr<TDBItem>> items_;
};

// Unsigned 32-bit values in ascending order, growing by the run time's list steps.
class TCardinalList {
public:
    struct TAddResult {
        int Index;  // where the value is (or was inserted)
        bool Found; // it was already there
    };
    // Binary search; inserts the value at its place when absent.
    TAddResult Add(uint32_t value);
    void Clear();
    int Count() const { return static_cast<int>(values_.size()); }
    int Capacity() const { return capacity_; }
    uint32_t Items(int index) const { return values_.at(static_cast<size_t>(index)); }

private:
    void Grow();
    std::vector<uint32_t> values_;
    int capacity_ = 0;
};

// CRC-32 with the reflected polynomial EDB88320 over the bytes, from the given start value, without
// a final inversion.
uint32_t CRC32(const void* data, size_t size, uint32_t start = 0xFFFFFFFFu);
// The bytes of a row of values as they are stored, element by element (little-endian numbers, wide
// strings as UTF-16 code units, 8-bit strings as their bytes; empty and null add nothing).
std::string ItemValueBytes(const Variant& values);
// The checksum of a row: CRC32 of its bytes, the start value when there are none.
uint32_t ItemChecksum(const Variant& values);

// An item list whose duplicate test is a checksum of the values, with a hit confirmed by comparing
// the values, so two different rows that share a checksum are both kept.
class TDBItemListEx : public TDBItemList {
public:
    bool IsDuplicate(const TDBItem& item) override;
    void Clear() override;
    const TCardinalList& Checksums() const { return checksums_; }

protected:
    void Accepted(const TDBItem& item) override;

private:
    TCardinalList checksums_;
    // The held items by checksum, for confirming a checksum hit.
    std::unordered_multimap<uint32_t, const TDBItem*> byChecksum_;
};

} // namespace hub
