//! Turns quorvex's `std` feature on in the build of the `no_std` crates: their generated code
//! must compile unchanged. The checks are in `tests/`.
