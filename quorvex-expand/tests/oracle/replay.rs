//! A stand-in for the derive, for the oracle: it answers each item with the viewer's expansion of
//! that item, found by the file, line and column of the item's name, so that the compiler expands
//! the viewer's tokens exactly as it expanded the derive's. An item the viewer did not show is
//! answered with a marker impl and noted, since it lies in another file or comes from a macro.

extern crate proc_macro;

use proc_macro::{TokenStream, TokenTree};
use std::io::Write;
use std::path::PathBuf;

#[proc_macro_derive(Error, attributes(error, source, from, backtrace))]
pub fn replay(input: TokenStream) -> TokenStream {
    let dir = PathBuf::from(std::env::var_os("QUORVEX_REPLAY_DIR").expect("QUORVEX_REPLAY_DIR"));
    let key = item_name_key(input);
    let (log, output) = match std::fs::read_to_string(dir.join(format!("{key}.rs"))) {
        Ok(text) => ("used", text),
        Err(_) => (
            "unmatched",
            "#[allow(unused_qualifications)] #[automatically_derived] \
             impl __QuorvexOracleUnmatched {}"
                .to_string(),
        ),
    };
    let mut file = std::fs::OpenOptions::new()
        .create(true)
        .append(true)
        .open(dir.join(log))
        .expect("the replay log opens");
    // One write per line: cargo compiles a package's targets side by side, and an appended line
    // written in pieces (`writeln!` writes the key and the newline apart) can interleave with
    // another compiler's.
    file.write_all(format!("{key}\n").as_bytes())
        .expect("the replay log is written");
    output.parse().expect("the viewer's expansion is Rust")
}

/// `FILE_LINE_COLUMN` of the name after `struct`, `enum` or `union`, as a file name: FILE's path
/// with every character but letters and digits made `_`.
fn item_name_key(input: TokenStream) -> String {
    let mut trees = input.into_iter();
    while let Some(tree) = trees.next() {
        let TokenTree::Ident(keyword) = tree else {
            continue;
        };
        if !matches!(keyword.to_string().as_str(), "struct" | "enum" | "union") {
            continue;
        }
        let name = trees.next().expect("a name follows").span();
        let file: String = name
            .file()
            .chars()
            .map(|c| if c.is_ascii_alphanumeric() { c } else { '_' })
            .collect();
        return format!("{file}_{}_{}", name.line(), name.column());
    }
    panic!("no struct, enum or union in the input")
}
