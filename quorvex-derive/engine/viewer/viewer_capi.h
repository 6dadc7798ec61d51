// The viewer's door for the `quorvex-expand` command: the files of a crate in, one entry per item
// that derives `Error` out; and, to find those files, the modules a file declares. Not part of the
// proc macro; the buffer type and its release are the proc macro's own (capi/capi.h).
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

// Return code beside those of capi.h: the crate cannot be viewed (a file does not lex, or no item
// in it derives `Error`); the answer holds the one-line reason as UTF-8 text.
enum { QUORVEX_VIEW_REFUSED = 16 };

// The kinds of entry in an answer.
enum {
  QUORVEX_VIEW_EXPANDED = 0,  // The text is the derive's output.
  QUORVEX_VIEW_REJECTED = 1,  // The text is the derive's diagnostic (readable form).
  QUORVEX_VIEW_SKIPPED = 2,   // A derive the viewer cannot follow; the text says why.
};

// Texts in answers and arguments are a u32 length and its bytes; numbers are little-endian.
//
// `cfg` is the configuration, one `name` or `name="value"` a line, as `rustc --print cfg` prints
// it; with `all_cfg` non-zero every branch of each item is shown instead, the names `cfg` sets
// set in every branch.

// The `mod name;` declarations of one file whose contents are in files of their own. On
// QUORVEX_OK the answer is a sequence of entries, in source order: the name, the `path`
// attribute (empty without one), a u32 count of the inline modules around the declaration, and
// the name and `path` of each, outermost first.
int quorvex_view_modules(const uint8_t* source, size_t source_len, const uint8_t* file_name,
                         size_t file_name_len, const uint8_t* cfg, size_t cfg_len, int all_cfg,
                         QuorvexBuffer* output) QUORVEX_NOEXCEPT;

// A crate of files, `files` a sequence of entries: u32 parent, u32 declaration, then the name
// and the source. The first is the crate root (parent 0xFFFFFFFF); each other one holds the
// contents of its parent's module declaration numbered `declaration` in quorvex_view_modules'
// order, and comes after its parent. `edition` is the crate's (2015, 2018, ...).
// On QUORVEX_OK the answer is a sequence of entries, the items in source order and then the
// skipped derives: u8 kind, u32 file (the index of its entry in `files`), u32 line, u32 column
// (1-based, of the item's name or of the skipped derive's), then four texts: path, text, the
// branch's condition (empty unless `all_cfg`) and the module the item is among.
// Release the answer with `quorvex_buffer_free`.
int quorvex_view_crate(const uint8_t* files, size_t files_len, const uint8_t* cfg, size_t cfg_len,
                       int all_cfg, int edition, int form, QuorvexBuffer* output) QUORVEX_NOEXCEPT;

#ifdef __cplusplus
}
#endif
