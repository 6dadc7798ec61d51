// An edition-2015 crate without `extern crate quorvex;`: the derive named by its path, and the
// code it generates, resolve without it; only the crate's own `use quorvex::...;` would need it.
#![deny(warnings)]

use std::path::PathBuf;

#[derive(Debug, quorvex::Error)]
#[error("cannot open {path}")]
pub struct Open {
    path: PathBuf,
    #[source]
    cause: std::io::Error,
}

#[derive(Debug, quorvex::Error)]
pub enum Load<E: std::error::Error + 'static> {
    #[error(transparent)]
    Open(#[from] Open),
    #[error("cannot parse: {0}")]
    Parse(E),
}

fn main() {
    let open = Open {
        path: "/etc/app.toml".into(),
        cause: std::io::Error::other("gone"),
    };
    let load: Load<std::fmt::Error> = open.into();
    println!("{}", quorvex::Report::from(load));
    println!("{}", Load::Parse(std::fmt::Error) as Load<std::fmt::Error>);
}
