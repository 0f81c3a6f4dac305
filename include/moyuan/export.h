// What the shared library lets its users see: the classes and functions
// marked MOYUAN_API. The library is built with every other symbol hidden.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define MOYUAN_API __attribute__((visibility("default")))
#else
#define MOYUAN_API
#endif
