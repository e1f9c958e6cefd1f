#pragma once

#include <cstddef>
#include <new>

namespace ArkelioNative {

// Boost.Serialization (1.74) allocates an object loaded through a pointer and
// forgets it when the archive throws half-way, so a damaged file would leak
// it. Classes loaded that way derive from this: their allocation is recorded
// per thread, and the loader destroys the half-loaded object on failure.
template <class T>
class LoadTracked
{
public:
    static void* operator new(std::size_t size)
    {
        void* memory = ::operator new(size);
        Pending() = memory;
        return memory;
    }
    static void operator delete(void* memory, std::size_t)
    {
        if (Pending() == memory)
            Pending() = nullptr;
        ::operator delete(memory);
    }
    static void*& Pending()
    {
        thread_local void* pending = nullptr;
        return pending;
    }
};

} // namespace ArkelioNative
