// What the engine asks of the compiler beyond the standard, each with its fallback: builtins that
// spare every unit a standard header, and attributes that only some compilers know.
#pragma once

// Whether T may live in the arena, whose values are never destroyed. A builtin rather than
// <type_traits>, which every unit would parse for this one question.
#if defined(__clang__) || defined(_MSC_VER)
#define QV_TRIVIALLY_DESTRUCTIBLE(T) __is_trivially_destructible(T)
#else
#define QV_TRIVIALLY_DESTRUCTIBLE(T) __has_trivial_destructor(T)
#endif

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
