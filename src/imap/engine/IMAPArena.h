#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define VANTLER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTLER_ASAN 1
#endif
#endif
#ifdef VANTLER_ASAN
#include <sanitizer/asan_interface.h>
#endif

// Memory for the elements of one response, taken in large blocks instead of one allocation per
// element, together with the response text that unread element texts still point into. It lives
// until the last element made in it is gone. Like the rest of the kit it is used on one thread.
class IMAPArena {
public:
    // The caller holds the first reference and gives it back with Release.
    static IMAPArena* Create(const QByteArray& text);

    // Counts as a reference until Release.
    void* Allocate(std::size_t size, std::size_t align) {
        const std::uintptr_t start = (myCursor + align - 1) & ~(std::uintptr_t(align) - 1);
        char* at = myCursor && start + size <= myEnd ? reinterpret_cast<char*>(start)
                                                     : AllocateInNewBlock(size, align);
        myCursor = reinterpret_cast<std::uintptr_t>(at) + size;
        ++myRefs;
        Unpoison(at, size);
        return at;
    }
    void Release();
    // Gives back one element's memory (marked unusable for the address sanitizer) and its reference.
    void Free(void* at, std::size_t size) {
        Poison(at, size);
        Release();
    }
    const char* Bytes() const { return myText.constData(); }

    IMAPArena(const IMAPArena&) = delete;
    IMAPArena& operator=(const IMAPArena&) = delete;

private:
    struct Block {
        Block* next;
        std::size_t size;
    };

    explicit IMAPArena(const QByteArray& text);
    // Under the address sanitizer, memory not handed out (or given back) cannot be touched.
    static void Poison([[maybe_unused]] void* at, [[maybe_unused]] std::size_t size) {
#ifdef VANTLER_ASAN
        ASAN_POISON_MEMORY_REGION(at, size);
#endif
    }
    static void Unpoison([[maybe_unused]] void* at, [[maybe_unused]] std::size_t size) {
#ifdef VANTLER_ASAN
        ASAN_UNPOISON_MEMORY_REGION(at, size);
#endif
    }
    ~IMAPArena();
    char* AllocateInNewBlock(std::size_t size, std::size_t align);

    QByteArray myText;
    Block* myBlocks = nullptr;
    std::uintptr_t myCursor = 0; // next free byte of the newest block; 0 before the first
    std::uintptr_t myEnd = 0;
    std::size_t myNextBlock;
    std::size_t myRefs = 1;
};

// Allocator that places shared elements (object and control block) in an arena.
template <typename T> struct IMAPArenaAllocator {
    using value_type = T;
    IMAPArena* arena;

    explicit IMAPArenaAllocator(IMAPArena* a) : arena(a) {}
    template <typename U> IMAPArenaAllocator(const IMAPArenaAllocator<U>& other) : arena(other.arena) {}

    T* allocate(std::size_t n) { return static_cast<T*>(arena->Allocate(n * sizeof(T), alignof(T))); }
    void deallocate(T* at, std::size_t n) { arena->Free(at, n * sizeof(T)); }

    template <typename U> bool operator==(const IMAPArenaAllocator<U>& other) const {
        return arena == other.arena;
    }
};
