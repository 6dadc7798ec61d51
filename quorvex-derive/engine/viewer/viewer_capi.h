// The viewer's door for the `quorvex-expand` command: a whole source file in, one entry per item
// that derives `Error` out. Not part of the proc macro; the buffer type and its release are the
// proc macro's own (capi/capi.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "capi/capi.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  QUORVEX_VIEW_RAW = 0,
  QUORVEX_VIEW_READABLE = 1,
};

// Return code beside those of capi.h: the file cannot be viewed (it does not lex, or no item in
// it derives `Error`); the answer holds the one-line reason as UTF-8 text.
enum { QUORVEX_VIEW_REFUSED = 16 };

// On QUORVEX_OK the answer is a sequence of entries, one per item in source order:
//   u8 rejected (1 when the text is the derive's diagnostic), u32 path length, path bytes,
//   u32 text length, text bytes; numbers little-endian.
// Release the answer with `quorvex_buffer_free`.
int quorvex_expand_source(const uint8_t* source, size_t source_len, const uint8_t* file_name,
                          size_t file_name_len, int form, QuorvexBuffer* output) QUORVEX_NOEXCEPT;

#ifdef __cplusplus
}
#endif
