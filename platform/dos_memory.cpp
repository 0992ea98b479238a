// DOS memory blocks and the C library's far heap, both drawn from one arena whose size
// the settings give. Blocks are host memory; the arena only keeps the account.
#include <cstdlib>

#include "platform/dos.h"
#include "platform/machine.h"

namespace {

enum : uint16_t { ErrorNoMemory = 8, ErrorBadBlock = 9 };

// Without a setting the arena is ample: just under 4 GB, so that its size in bytes
// still fits 32 bits.
constexpr uint64_t AmpleArenaBytes = 0xFFFF0000u;

struct Arena {
    uint64_t size = AmpleArenaBytes;
    uint64_t used = 0;
    uint32_t epoch = 1;   // blocks of an earlier machine reset are freed off the account
};
Arena arena;

struct alignas(16) BlockHeader {
    uint64_t size;       // bytes granted
    uint32_t capacity;   // paragraphs the block may grow to: those first asked for
    uint32_t epoch;
    uint64_t hostBytes;  // what the host allocation holds, header excluded
};

BlockHeader* HeaderOf(void* block) { return static_cast<BlockHeader*>(block) - 1; }

// A PC's memory is there before and after a program uses it. The host keeps the last
// large block given back, so that the next load of a like size finds its pages in
// place rather than new ones to fault in and clear. It holds nothing a program can
// see: the account is the arena's, and a new block's contents are undefined anyway.
constexpr uint64_t KeptBlockMinimum = 256 * 1024;
BlockHeader* keptBlock = nullptr;

void DropKeptBlock() {
    free(keptBlock);
    keptBlock = nullptr;
}

void* Grant(uint64_t bytes) {
    if (bytes > arena.size - arena.used) return nullptr;
    uint64_t hostBytes = bytes ? bytes : 1;
    BlockHeader* header = nullptr;
    if (keptBlock != nullptr && keptBlock->hostBytes >= hostBytes && keptBlock->hostBytes / 2 <= hostBytes) {
        header = keptBlock;
        keptBlock = nullptr;
    } else {
        if (keptBlock != nullptr && hostBytes >= KeptBlockMinimum) DropKeptBlock();
        header = static_cast<BlockHeader*>(malloc(sizeof(BlockHeader) + hostBytes));
        if (!header) return nullptr;
        header->hostBytes = hostBytes;
    }
    header->size = bytes;
    header->capacity = static_cast<uint32_t>((bytes + 15) / 16);
    header->epoch = arena.epoch;
    arena.used += bytes;
    return header + 1;
}

void Release(void* block) {
    if (!block) return;
    BlockHeader* header = HeaderOf(block);
    if (header->epoch == arena.epoch) arena.used -= header->size;
    if (header->hostBytes >= KeptBlockMinimum) {
        DropKeptBlock();
        keptBlock = header;
    } else {
        free(header);
    }
}

}  // namespace

void DosMemoryReset() {
    uint32_t epoch = arena.epoch + 1;
    arena = Arena{};
    arena.epoch = epoch;
    if (!settings.memoryKb.empty()) arena.size = strtoull(settings.memoryKb.c_str(), nullptr, 10) * 1024;
}

uint8_t* DosAllocateMemory(uint32_t paragraphs) {
    return static_cast<uint8_t*>(Grant(static_cast<uint64_t>(paragraphs) * 16));
}

void DosFreeMemory(uint8_t* block) { Release(block); }

// A block shrinks in place, and grows again only within what it was first given, as
// a DOS block does when the memory behind it is taken.
uint16_t DosResizeMemory(uint8_t* block, uint32_t paragraphs) {
    if (!block) return ErrorBadBlock;
    BlockHeader* header = HeaderOf(block);
    uint64_t bytes = static_cast<uint64_t>(paragraphs) * 16;
    if (paragraphs > header->capacity) return ErrorNoMemory;
    if (header->epoch == arena.epoch) {
        if (bytes > header->size && bytes - header->size > arena.size - arena.used) return ErrorNoMemory;
        arena.used = arena.used - header->size + bytes;
    }
    header->size = bytes;
    return 0;
}

uint32_t DosLargestFreeBlock() {
    uint64_t paragraphs = (arena.size - arena.used) / 16;
    return paragraphs > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(paragraphs);
}

void* FarMalloc(uint32_t bytes) { return Grant(bytes); }

void FarFree(void* pointer) { Release(pointer); }
