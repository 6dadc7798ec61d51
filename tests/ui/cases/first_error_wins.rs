// Several broken rules in one item give one diagnostic: the first one met.
use quorvex::Error;

// Attribute parsing runs before validation.
#[derive(Debug, Error)]
#[source]
pub struct AttributeBeforeValidation {
    #[error]
    pub cause: std::io::Error,
}

// The item's own attributes are checked before its fields.
#[derive(Debug, Error)]
#[from]
#[error("b")]
pub struct ItemBeforeFields(#[from] std::io::Error, #[from] std::io::Error);

// Field-list rules are checked before the display attribute of a single field.
#[derive(Debug, Error)]
#[error("c")]
pub struct FieldListBeforeField {
    #[error("on a field")]
    pub a: u8,
    #[source]
    pub b: std::io::Error,
    #[source]
    pub c: std::io::Error,
}

// Variants are checked in order; the duplicate From type comes last of all.
#[derive(Debug, Error)]
pub enum VariantsInOrder {
    #[error("d")]
    A(#[from] std::io::Error),
    #[error("e")]
    B(#[from] std::io::Error),
    C,
}
