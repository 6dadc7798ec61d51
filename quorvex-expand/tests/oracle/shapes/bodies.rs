//! Items inside function bodies, methods, closures, initialiser blocks and nested blocks.

use quorvex::Error;

pub fn load() {
    #[derive(Debug, Error)]
    #[error("load failed: {0}")]
    struct LoadError(u32);

    {
        #[derive(Debug, Error)]
        enum Nested {
            #[error("inner")]
            Inner,
        }
    }
}

pub struct Loader;

impl Loader {
    pub fn run(&self) -> u8 {
        let step = || {
            #[derive(Debug, Error)]
            #[error("step {step}")]
            struct StepError {
                step: u8,
            }
            1
        };
        step()
    }
}

const _: () = {
    #[derive(Debug, Error)]
    #[error("in a const block")]
    pub struct ConstError;
};

pub static LIMIT: usize = {
    #[derive(Debug, Error)]
    #[error("limit {0}")]
    struct LimitError(usize);
    4
};

pub mod outer {
    pub fn inner() {
        #[derive(Debug, quorvex::Error)]
        #[error(transparent)]
        struct Wrapped(std::io::Error);
    }
}

// The scanner reads these generics as the derive does, and finds the item after them.
#[derive(Debug, Error)]
#[error("into")]
pub struct Into3<U: Into<Vec<u8>>>(U);

#[derive(Debug, Error)]
#[error("empty bound")]
pub struct EmptyBound<T:>(T);

#[derive(Debug, Error)]
#[error("default")]
pub enum Defaulted<U = Vec<u8>> {
    Only(U),
}

#[derive(Debug, Error)]
#[error("after them")]
pub struct AfterThem;
