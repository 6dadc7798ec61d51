// The engine's door for the proc-macro bridge: bytes in the wire format in, bytes out.
//
// Nothing but plain C types crosses it, no C++ exception leaves it, and the answer's memory is
// owned by the engine until handed back to `quorvex_buffer_free`.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define QUORVEX_NOEXCEPT noexcept
extern "C" {
#else
#define QUORVEX_NOEXCEPT
#endif

typedef struct {
  uint8_t* data;
  size_t len;
} QuorvexBuffer;

// Return codes of `quorvex_derive_error`. Every non-zero code is a fault of the bridge or the
// engine, never of the user's code: the user's mistakes are compile errors inside the answer.
enum {
  QUORVEX_OK = 0,
  // The input is not well-formed wire input: the bridge and the engine disagree on the format.
  QUORVEX_MALFORMED_INPUT = 1,
  // The engine ran out of memory or failed in a way it does not report as a diagnostic.
  QUORVEX_INTERNAL_FAULT = 2,
  // `output` is null, or `input` is null with a non-zero length.
  QUORVEX_BAD_ARGUMENT = 3,
};

// Expands one derive input. On success `*output` holds the answer (wire output format) and must be
// released with `quorvex_buffer_free`; on failure it is left empty ({NULL, 0}).
int quorvex_derive_error(const uint8_t* input, size_t input_len,
                         QuorvexBuffer* output) QUORVEX_NOEXCEPT;

// Releases an answer; an empty buffer is accepted and ignored.
void quorvex_buffer_free(QuorvexBuffer buffer) QUORVEX_NOEXCEPT;

#ifdef __cplusplus
}
#endif
