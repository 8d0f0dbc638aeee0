#include "imap/engine/IMAPArena.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {
constexpr std::size_t MinBlock = 2048;
constexpr std::size_t MaxBlock = 256 * 1024;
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
    while (myBlocks) {
        Block* next = myBlocks->next;
        Unpoison(myBlocks, myBlocks->size);
        std::free(myBlocks);
        myBlocks = next;
    }
}

char* IMAPArena::AllocateInNewBlock(std::size_t size, std::size_t align) {
    const std::size_t needed = sizeof(Block) + size + align;
    const std::size_t blockSize = std::max(myNextBlock, needed);
    auto* block = static_cast<Block*>(std::malloc(blockSize));
    if (!block)
        throw std::bad_alloc();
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
