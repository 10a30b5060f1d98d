// Symbol visibility for every library of the runtime.
//
// Everything is built with -fvisibility=hidden; exactly the functions and
// classes marked KVX_EXPORT form a library's interface. Exception types and
// classes whose type information crosses library boundaries must carry it too,
// or a catch in one library would not match a throw from another.
#pragma once

#define KVX_EXPORT __attribute__((visibility("default")))
#define KVX_EXTERN_C extern "C" KVX_EXPORT
