//! Items nested as deep as the derive reads expand through the compiler.

#![allow(unused_parens, clippy::double_parens)]

include!(concat!(env!("OUT_DIR"), "/deep_nesting.rs"));

#[test]
fn a_field_type_nested_to_the_limit_expands() {
    assert_eq!(DeepType(3).to_string(), "deep 3");
}

#[test]
fn a_format_argument_nested_to_the_limit_expands() {
    assert_eq!(DeepArgument(7).to_string(), "7");
}
