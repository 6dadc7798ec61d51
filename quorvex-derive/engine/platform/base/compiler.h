// What the engine asks of the compiler beyond the standard, each with its fallback: builtins that
// spare every unit a standard header, and attributes that only some compilers know.
#pragma once

#include <cstddef>

#if !defined(__GNUC__) && !defined(__clang__)
#include <cstring>
#endif

// Whether T may live in the arena, whose values are never destroyed. A builtin rather than
// <type_traits>, which every unit would parse for this one question.
#if defined(__clang__) || defined(_MSC_VER)
#define QV_TRIVIALLY_DESTRUCTIBLE(T) __is_trivially_destructible(T)
#else
#define QV_TRIVIALLY_DESTRUCTIBLE(T) __has_trivial_destructor(T)
#endif

// Whether T may be copied as bytes, as the engine's containers and streams copy their elements.
// Every compiler the engine is built with knows this builtin.
#define QV_TRIVIALLY_COPYABLE(T) __is_trivially_copyable(T)

// Marks a parameter whose referent must outlive the object built, so that the compiler warns
// where a view is made of a temporary.
#if defined(__has_cpp_attribute)
#if __has_cpp_attribute(clang::lifetimebound)
#define QV_LIFETIMEBOUND [[clang::lifetimebound]]
#endif
#endif
#ifndef QV_LIFETIMEBOUND
#define QV_LIFETIMEBOUND
#endif

// Whether this is an AddressSanitizer build, as clang (__has_feature) and GCC (a macro) say it.
#if defined(__SANITIZE_ADDRESS__)
#define QV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef QV_ADDRESS_SANITIZER
#define QV_ADDRESS_SANITIZER 0
#endif

namespace quorvex::platform {

// The C library's byte functions as the compiler's builtins, so that no unit parses <cstring>
// for them: 480 lines, about 3 ms of g++ CPU per unit. The library's own where there are none.
#if defined(__GNUC__) || defined(__clang__)
inline void copy_bytes(void* to, const void* from, size_t count) {
  __builtin_memcpy(to, from, count);
}
inline void move_bytes(void* to, const void* from, size_t count) {
  __builtin_memmove(to, from, count);
}
inline int compare_bytes(const void* a, const void* b, size_t count) {
  return __builtin_memcmp(a, b, count);
}
inline const void* find_byte(const void* in, char c, size_t count) {
  return __builtin_memchr(in, c, count);
}
#else
inline void copy_bytes(void* to, const void* from, size_t count) {
  std::memcpy(to, from, count);
}
inline void move_bytes(void* to, const void* from, size_t count) {
  std::memmove(to, from, count);
}
inline int compare_bytes(const void* a, const void* b, size_t count) {
  return std::memcmp(a, b, count);
}
inline const void* find_byte(const void* in, char c, size_t count) {
  return std::memchr(in, c, count);
}
#endif

}  // namespace quorvex::platform
