// Field roles: which field of a struct or variant is the error's source, which carries its
// backtrace, which a `From` conversion is generated for, and which records where it was called.
// Pure queries over the finished model; a result points into the list it was asked about.
//
// Queries that read the text of a type take the item's token stream, which every type of the
// model indexes into.
#pragma once

#include "derive/ast.h"

namespace quorvex::derive {

using Fields = platform::Slice<Field>;

// The first field marked `#[from]`.
const Field* from_field(Fields fields);
// The first field marked `#[from]` or `#[source]`; else the first one named `source`.
const Field* source_field(Fields fields);
// The first field marked `#[backtrace]`; else the first whose type is a backtrace type.
const Field* backtrace_field(const platform::TokenStream& tokens, Fields fields);
// The backtrace field unless it is the from field itself: the field a `From` conversion must
// initialize besides the source.
const Field* distinct_backtrace_field(const Field* backtrace_field, const Field* from_field);
// The first field for which `is_location` holds: a `From` conversion fills it with the place it
// was called from, which for `?` is the place of the `?`.
const Field* location_field(const platform::TokenStream& tokens, Fields fields);

// The shapes of type the roles and the generated code depend on. Only the last segment's name
// counts, so `std::option::Option<T>` and `my::Option<T>` alike are options.
//
// A path type whose last segment is `Backtrace` without generic arguments.
bool type_is_backtrace(const platform::TokenStream& tokens, const platform::Type& type);
// The argument of a one-argument `Option<T>` path type, as written; else null.
const platform::Type* type_parameter_of_option(const platform::TokenStream& tokens,
                                               const platform::Type& type);
bool type_is_option(const platform::TokenStream& tokens, const platform::Type& type);
bool is_backtrace(const platform::TokenStream& tokens, const Field& field);
// `&'static Location<'static>`: a shared `'static` reference to a path type whose last segment is
// `Location` with the one argument `'static`, so `core::panic::Location` and `std::panic::Location`
// alike, as a backtrace is known by its last segment.
bool type_is_location(const platform::TokenStream& tokens, const platform::Type& type);
// A field of a location type that carries neither `#[from]` nor `#[backtrace]`, which give it
// another value to hold.
bool is_location(const platform::TokenStream& tokens, const Field& field);
// Where generated access to the field as a source points: its `source` or `from` attribute's
// name, else its member.
platform::SpanId source_span(const platform::TokenStream& tokens, const Field& field);

const Field* from_field(const Struct& input);
const Field* source_field(const Struct& input);
const Field* backtrace_field(const Struct& input);
const Field* distinct_backtrace_field(const Struct& input);
const Field* location_field(const Struct& input);

const Field* from_field(const Variant& variant);
const Field* source_field(const Variant& variant);
const Field* backtrace_field(const platform::TokenStream& tokens, const Variant& variant);
const Field* distinct_backtrace_field(const platform::TokenStream& tokens, const Variant& variant);
const Field* location_field(const platform::TokenStream& tokens, const Variant& variant);

// Some variant is transparent or has a source field.
bool has_source(const Enum& input);
// The enum carries a display or transparent attribute, some variant a display attribute, or every
// variant (vacuously, for no variants) is transparent.
bool has_display(const Enum& input);
// Some variant has a backtrace field.
bool has_backtrace(const Enum& input);

}  // namespace quorvex::derive
