#pragma once

#include <functional>
#include <mutex>
#include <utility>

namespace vlmac {

// A settable replacement for one platform service, for tests; empty means the
// platform's own implementation runs.
template <class Signature> class ServiceHandler
{
public:
    void set(std::function<Signature> replacement)
    {
        std::lock_guard<std::mutex> lock(mutex);
        handler = std::move(replacement);
    }
    std::function<Signature> get()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return handler;
    }

private:
    std::mutex mutex;
    std::function<Signature> handler;
};

} // namespace vlmac
