//! Generic shapes: bounds are inferred only for what the message and the source use.

use quorvex::Error;
use std::fmt::Debug;

/// Formats its parameter with Debug only: no Display bound on `T`.
#[derive(Debug, Error)]
#[error("unexpected {0:?}")]
pub struct DebugOnly<T>(pub T);

/// Formats its parameter with Display only.
#[derive(Debug, Error)]
#[error("got {value}")]
pub struct DisplayOnly<T> {
    /// Displayed.
    pub value: T,
}

/// Formats one parameter with two traits and another in hexadecimal.
#[derive(Debug, Error)]
#[error("{a} / {a:?} / {b:#x}")]
pub struct TwoTraits<A, B> {
    /// Display and Debug.
    pub a: A,
    /// `LowerHex`.
    pub b: B,
}

/// Does not mention its parameter in the message at all.
#[derive(Debug, Error)]
#[error("opaque failure")]
pub struct Unmentioned<T> {
    /// Never formatted.
    pub payload: T,
}

/// A generic source: `E` must be an error, and nothing more.
#[derive(Debug, Error)]
#[error("wrapped")]
pub struct Wrapped<E> {
    /// The cause.
    #[source]
    pub cause: E,
}

/// A generic optional source.
#[derive(Debug, Error)]
#[error("maybe wrapped")]
pub struct MaybeWrapped<E> {
    /// The cause, when there is one.
    pub source: Option<E>,
}

/// A generic transparent struct.
#[derive(Debug, Error)]
#[error(transparent)]
pub struct Forward<E>(pub E);

/// An Option of a parameter formatted with Debug: the bound is on the Option.
#[derive(Debug, Error)]
#[error("found {found:?}")]
pub struct MaybeFound<T> {
    /// Perhaps a value.
    pub found: Option<T>,
}

/// A generic enum: a transparent variant, a source variant and a variant that formats `T`.
#[derive(Debug, Error)]
pub enum Generic<E, T> {
    /// Forwards to `E`.
    #[error(transparent)]
    Inner(E),
    /// Wraps `E` as its source.
    #[error("context {1}")]
    Context(#[source] E, &'static str),
    /// Formats `T` with Debug.
    #[error("bad value {0:?}")]
    Value(T),
}

/// Bounds written by the user stay in place; inferred ones follow them.
#[derive(Debug, Error)]
#[error("{item}")]
pub struct WithWhere<T>
where
    T: Clone,
{
    /// Displayed and cloned.
    pub item: T,
}

/// A parameter with a default and a bound in the parameter list.
#[derive(Debug, Error)]
#[error("{0}")]
pub struct Defaulted<T: Debug = u8>(pub T);
