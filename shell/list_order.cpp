// Ordering the list: sort keys from the files' names, times and sizes, a stable sort
// over the entries, the reversal and the shuffle.
#include "shell/list_order.h"

#include <algorithm>
#include <vector>

#include "platform/clock.h"
#include "platform/dos.h"
#include "shell/image_list.h"
#include "shell/options.h"

namespace {

// The key of one entry: its time or size (0 when they cannot be had), and where it was.
struct OrderKey {
    uint64_t value;
    int32_t place;
};

}  // namespace

uint32_t NextRandomBelow(uint64_t* state, uint32_t bound) {
    // SplitMix64: every seed gives a well-mixed sequence of its own.
    uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return bound == 0 ? 0 : static_cast<uint32_t>(z % bound);
}

void OrderList(uint8_t sortKey, uint16_t reverse, uint16_t random, uint16_t seeded, uint32_t seed) {
    std::vector<ListEntry>& entries = imageList.entries;
    int32_t count = static_cast<int32_t>(entries.size());
    if (count < 2 || (sortKey == SortAsGiven && !reverse && !random)) return;
    std::vector<OrderKey> keys(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        keys[static_cast<size_t>(i)] = OrderKey{0, i};
        if (sortKey != SortTime && sortKey != SortSize) continue;
        DosFileInfo info;
        if (DosGetFileInfo(EntryPath(i), &info) == 0)
            keys[static_cast<size_t>(i)].value = sortKey == SortTime ? info.writeTime : info.size;
    }
    if (sortKey == SortName) {
        std::stable_sort(keys.begin(), keys.end(), [](const OrderKey& a, const OrderKey& b) {
            return NaturalNameOrder(EntryPath(a.place), EntryPath(b.place)) < 0;
        });
    } else if (sortKey != SortAsGiven) {
        // Newest and largest first.
        std::stable_sort(keys.begin(), keys.end(), [](const OrderKey& a, const OrderKey& b) { return a.value > b.value; });
    }
    if (random) {
        uint64_t state = seeded ? seed : (static_cast<uint64_t>(DosGetTime()) << 32) ^ ClockMilliseconds();
        for (int32_t i = count - 1; i > 0; --i)
            std::swap(keys[static_cast<size_t>(i)], keys[NextRandomBelow(&state, static_cast<uint32_t>(i + 1))]);
    }
    if (reverse) std::reverse(keys.begin(), keys.end());
    std::vector<ListEntry> ordered;
    ordered.reserve(entries.size());
    for (const OrderKey& key : keys) ordered.push_back(entries[static_cast<size_t>(key.place)]);
    entries.swap(ordered);
}
