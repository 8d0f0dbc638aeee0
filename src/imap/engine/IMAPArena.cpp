#include "imap/engine/IMAPArena.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {
constexpr std::size_t MinBlock = 2048;
constexpr std::size_t MaxBlock = 256 * 1024;

// Blocks of responses already gone, kept for the next ones: a listing makes one arena per
// message, and reusing its blocks saves an allocation and a release each time. Few and of
// bounded size, so little memory stays held.
struct SpareBlocks {
    static constexpr int Capacity = 4;
    void* blocks[Capacity] = {};
    std::size_t sizes[Capacity] = {};
    int count = 0;
    ~SpareBlocks() {
        for (int i = 0; i < count; ++i)
            std::free(blocks[i]);
    }
};

SpareBlocks& Spares() {
    thread_local SpareBlocks spares;
    return spares;
}
} // namespace

IMAPArena* IMAPArena::Create(const QByteArray& text) {
    return new IMAPArena(text);
}

IMAPArena::IMAPArena(const QByteArray& text) : myText(text) {
    // Element texts point into this copy; a text that only borrows its bytes is copied once.
    if (!myText.data_ptr().isMutable())
        myText = QByteArray(text.constData(), text.size());
    // A response needs about ten bytes of elements per byte of text.
    myNextBlock = std::max(MinBlock, std::min(MaxBlock, std::size_t(text.size()) * 10));
}

IMAPArena::~IMAPArena() {
    SpareBlocks& spares = Spares();
    while (myBlocks) {
        Block* next = myBlocks->next;
        Unpoison(myBlocks, myBlocks->size);
        if (spares.count < SpareBlocks::Capacity && myBlocks->size <= MaxBlock) {
            spares.blocks[spares.count] = myBlocks;
            spares.sizes[spares.count] = myBlocks->size;
            ++spares.count;
        } else {
            std::free(myBlocks);
        }
        myBlocks = next;
    }
}

char* IMAPArena::AllocateInNewBlock(std::size_t size, std::size_t align) {
    const std::size_t needed = sizeof(Block) + size + align;
    std::size_t blockSize = std::max(myNextBlock, needed);
    Block* block = nullptr;
    SpareBlocks& spares = Spares();
    if (spares.count > 0 && spares.sizes[spares.count - 1] >= needed) {
        --spares.count;
        block = static_cast<Block*>(spares.blocks[spares.count]);
        blockSize = spares.sizes[spares.count];
    } else {
        block = static_cast<Block*>(std::malloc(blockSize));
        if (!block)
            throw std::bad_alloc();
    }
    block->next = myBlocks;
    block->size = blockSize;
    myBlocks = block;
    Poison(block + 1, blockSize - sizeof(Block)); // unused until handed out
    myEnd = reinterpret_cast<std::uintptr_t>(block) + blockSize;
    myNextBlock = std::min(MaxBlock, myNextBlock * 2);
    const auto start = reinterpret_cast<std::uintptr_t>(block) + sizeof(Block);
    return reinterpret_cast<char*>((start + align - 1) & ~(std::uintptr_t(align) - 1));
}

void IMAPArena::Release() {
    if (--myRefs == 0)
        delete this;
}
