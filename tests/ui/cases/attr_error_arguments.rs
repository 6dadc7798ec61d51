// Malformed `#[error(...)]` attributes.
use quorvex::Error;

#[derive(Debug, Error)]
#[error]
pub struct Bare;

#[derive(Debug, Error)]
#[error = "value"]
pub struct WithValue;

#[derive(Debug, Error)]
#[error()]
pub struct Empty;

#[derive(Debug, Error)]
#[error(42)]
pub struct NotAString;

#[derive(Debug, Error)]
#[error(("nested"))]
pub struct Parenthesized;

#[derive(Debug, Error)]
#[error(transparent, "x")]
pub struct TrailingAfterTransparent(std::io::Error);

#[derive(Debug, Error)]
#[error(r#transparent)]
pub struct RawTransparent(std::io::Error);

#[derive(Debug, Error)]
pub enum OnVariant {
    #[error(transparent extra)]
    Inner(std::io::Error),
}
