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

// The kinds of entry in an answer.
enum {
  QUORVEX_VIEW_EXPANDED = 0,  // The text is the derive's output.
  QUORVEX_VIEW_REJECTED = 1,  // The text is the derive's diagnostic (readable form).
  QUORVEX_VIEW_SKIPPED = 2,   // A derive the viewer cannot follow; the text says why.
};

// `cfg` is the configuration, one `name` or `name="value"` a line, as `rustc --print cfg` prints
// it; with `all_cfg` non-zero every branch of each item is shown instead. On QUORVEX_OK the
// answer is a sequence of entries, the items in source order and then the skipped derives:
// u8 kind, u32 line, u32 column (1-based, of the item's name or of the skipped derive's), then
// three texts, each a u32 length and its bytes: path, text and the branch's condition (empty
// unless `all_cfg`); numbers little-endian.
// Release the answer with `quorvex_buffer_free`.
int quorvex_expand_source(const uint8_t* source, size_t source_len, const uint8_t* file_name,
                          size_t file_name_len, const uint8_t* cfg, size_t cfg_len, int all_cfg,
                          int form, QuorvexBuffer* output) QUORVEX_NOEXCEPT;

#ifdef __cplusplus
}
#endif
