//! An error and its causes, walked without looping forever.

use crate::__private::Error;
use core::iter::FusedIterator;

/// An iterator over `error` and its causes, from the error itself to its root cause: `error`,
/// `error.source()`, the source's source, and so on.
///
/// A chain that comes back to an error it has already yielded (a `source()` that returns its own
/// error, two errors whose sources point at each other) would go on forever; the iterator yields
/// each of its errors once and stops, and [`Chain::is_cyclic`] says that it stopped there.
///
/// ```
/// use quorvex::Error;
///
/// #[derive(Debug, Error)]
/// #[error("disk gone")]
/// pub struct Disk;
///
/// #[derive(Debug, Error)]
/// #[error("cannot read the configuration")]
/// pub struct Read(#[from] Disk);
///
/// let error = Read::from(Disk);
/// let messages: Vec<String> = quorvex::chain(&error).map(|e| e.to_string()).collect();
/// assert_eq!(messages, ["cannot read the configuration", "disk gone"]);
/// assert!(!quorvex::chain(&error).is_cyclic());
/// ```
///
/// A boxed error is walked through its trait object: `quorvex::chain(&*boxed)`.
pub fn chain<'a>(error: &'a (dyn Error + 'static)) -> Chain<'a> {
    let (length, cyclic) = distinct_errors(error);
    Chain {
        next: Some(error),
        left: length,
        cyclic,
    }
}

/// The errors of a chain of causes, each once: see [`chain`].
#[derive(Clone, Debug)]
pub struct Chain<'a> {
    next: Option<&'a (dyn Error + 'static)>,
    /// The errors still to yield.
    left: usize,
    cyclic: bool,
}

impl Chain<'_> {
    /// Whether the causes come back to an error already in the chain, which the iterator then
    /// does not yield again: whoever prints the chain says so, rather than stopping silently.
    pub fn is_cyclic(&self) -> bool {
        self.cyclic
    }
}

impl<'a> Iterator for Chain<'a> {
    type Item = &'a (dyn Error + 'static);

    fn next(&mut self) -> Option<Self::Item> {
        let error = self.next.filter(|_| self.left > 0)?;
        self.left -= 1;
        self.next = error.source();
        Some(error)
    }

    fn size_hint(&self) -> (usize, Option<usize>) {
        (self.left, Some(self.left))
    }
}

impl ExactSizeIterator for Chain<'_> {}

impl FusedIterator for Chain<'_> {}

/// Two views of one error: the same object through the same vtable. Comparing the addresses alone
/// would take a wrapper for its first field, or zero-sized errors for one another; the vtable
/// tells them apart. Since `source()` is then the same call on the same object, a repeated view
/// means the chain repeats from there on. (One object seen through two copies of its type's
/// vtable, which codegen units may each emit, is seen as two: `errors_before_cycle` allows for
/// that.)
fn same(one: &(dyn Error + 'static), two: &(dyn Error + 'static)) -> bool {
    core::ptr::eq(one, two)
}

/// How many distinct errors the chain from `first` holds, and whether it then comes back to one
/// of them. Brent's cycle finding: a fixed number of pointers, whatever the length of the chain,
/// and each error's `source()` asked once for a chain that ends, a few times for one that cycles.
fn distinct_errors(first: &(dyn Error + 'static)) -> (usize, bool) {
    match shape(first) {
        Shape::Ends(length) => (length, false),
        // Only a `source()` that answers differently when asked again leaves no start to find.
        Shape::Cycles(period) => (
            errors_before_cycle(first, period).unwrap_or(0) + period,
            true,
        ),
    }
}

enum Shape {
    /// In a root cause: the number of errors.
    Ends(usize),
    /// In a cycle: the number of errors in it.
    Cycles(usize),
}

fn shape(first: &(dyn Error + 'static)) -> Shape {
    let (mut power, mut period, mut length) = (1, 1, 1);
    // The error at index `length`, compared with the one saved at the last power of two.
    let (mut saved, mut next) = (first, first.source());
    while let Some(error) = next {
        if same(saved, error) {
            return Shape::Cycles(period);
        }
        if power == period {
            saved = error;
            power *= 2;
            period = 0;
        }
        next = error.source();
        period += 1;
        length += 1;
    }
    Shape::Ends(length)
}

/// How many errors of the chain from `first` come before the cycle of `period` errors it ends
/// in: a pointer `period` errors ahead meets the one from the start where the cycle begins.
///
/// The views met just before that, pairs at one address, are one error each, seen through two
/// copies of its vtable (the cycle's way in was written in another codegen unit than its way
/// round, as a report's view of its error and the error's `source()` returning itself are): the
/// cycle begins at the first of them, so that it is printed once.
fn errors_before_cycle(first: &(dyn Error + 'static), period: usize) -> Option<usize> {
    let mut ahead = first;
    for _ in 0..period {
        ahead = ahead.source()?;
    }
    let (mut behind, mut before, mut at_one_address) = (first, 0, 0);
    while !same(behind, ahead) {
        at_one_address = if core::ptr::addr_eq(behind, ahead) {
            at_one_address + 1
        } else {
            0
        };
        behind = behind.source()?;
        ahead = ahead.source()?;
        before += 1;
    }
    Some(before - at_one_address)
}
