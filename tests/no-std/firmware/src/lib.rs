//! A static library as a firmware links it: `no_std`, its own panic handler, no allocator. If
//! quorvex or the derive's output pulled in `std`, its panic handler would clash with this one
//! and the library would not build.

#![no_std]
#![deny(warnings)]

use no_std_core_errors::{chain_length, register_failure};

#[panic_handler]
fn panic(_: &core::panic::PanicInfo<'_>) -> ! {
    loop {}
}

/// The depth of a device failure's chain of causes, for the firmware's status word.
#[no_mangle]
pub extern "C" fn device_failure_depth() -> usize {
    chain_length(&register_failure())
}
