#pragma once

// Marks the exported interface of libArkelioFacade. The library builds with
// hidden visibility; only what carries ARKELIO_API is seen by the host.
#if defined(__GNUC__) || defined(__clang__)
#define ARKELIO_API __attribute__((visibility("default")))
#else
#define ARKELIO_API
#endif
