use quorvex::Error;

#[derive(Error)]
#[error("never")]
pub union Bits<T: Copy> {
    pub word: u32,
    pub other: T,
}

impl<T: Copy> std::fmt::Debug for Bits<T> {
    fn fmt(&self, formatter: &mut std::fmt::Formatter) -> std::fmt::Result {
        formatter.write_str("Bits")
    }
}
