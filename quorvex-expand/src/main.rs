//! `quorvex-expand [OPTIONS] FILE`: the expansion of every item of one Rust file that derives
//! `Error` (see the library's documentation).

fn main() -> std::process::ExitCode {
    quorvex_expand::file_main()
}
