//! The buffer in which the engine hands back an answer (engine/capi/capi.h), and its release.
//!
//! Both crates that call the engine, the proc macro and the expansion viewer, include this file,
//! so that the one rule for that memory (the engine owns it until `quorvex_buffer_free`) is kept in
//! one place.

#[repr(C)]
pub(crate) struct QuorvexBuffer {
    data: *mut u8,
    len: usize,
}

extern "C" {
    fn quorvex_buffer_free(buffer: QuorvexBuffer);
}

/// The engine's answer, in memory the engine owns until this is dropped.
pub(crate) struct Answer(QuorvexBuffer);

impl Answer {
    /// No answer yet: what an engine call is given to fill.
    pub(crate) fn empty() -> Self {
        Answer(QuorvexBuffer {
            data: std::ptr::null_mut(),
            len: 0,
        })
    }

    /// The out-parameter an engine call writes the answer through.
    pub(crate) fn out(&mut self) -> *mut QuorvexBuffer {
        &mut self.0
    }

    pub(crate) fn bytes(&self) -> &[u8] {
        if self.0.data.is_null() {
            return &[];
        }
        // SAFETY: the engine hands over `len` initialized bytes at `data`, untouched until
        // `quorvex_buffer_free`, which only `drop` calls.
        unsafe { std::slice::from_raw_parts(self.0.data, self.0.len) }
    }
}

impl Drop for Answer {
    fn drop(&mut self) {
        let buffer = QuorvexBuffer {
            data: self.0.data,
            len: self.0.len,
        };
        // SAFETY: the buffer is empty or came from the engine call it was handed to, and is freed
        // exactly once.
        unsafe { quorvex_buffer_free(buffer) }
    }
}
