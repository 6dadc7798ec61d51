//! `cargo quorvex-expand [OPTIONS] [ITEM]`: the expansion of every item of a package's target
//! that derives `Error`, read as cargo builds it (see the library's documentation).

fn main() -> std::process::ExitCode {
    quorvex_expand::cargo_main()
}
