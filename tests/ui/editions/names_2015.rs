// Words that later editions reserve are plain names in an edition-2015 crate, and the compiler
// hands them over as such: as the names of types, variants, fields and generic parameters.
#![allow(non_camel_case_types)]
#![deny(warnings)]

#[macro_use]
extern crate quorvex;

#[derive(Error, Debug)]
#[error("{async} then {await:?}, {}", .try)]
pub struct async<dyn: std::fmt::Debug> {
    async: u8,
    await: dyn,
    try: &'static str,
}

#[derive(Error, Debug)]
pub enum try {
    #[error("awaited {await}")]
    await { await: u16 },
    #[error(transparent)]
    dyn(#[from] std::io::Error),
    #[error("{0}")]
    async(async<u8>),
}

fn main() {
    let named = async {
        async: 1,
        await: 2u8,
        try: "three",
    };
    println!("{}", named);
    println!("{}", try::await { await: 7 });
    let converted = try::from(std::io::Error::other("transparent"));
    println!("{}", converted);
    let nested = try::async(async {
        async: 4,
        await: 5,
        try: "six",
    });
    println!("{}", nested);
}
