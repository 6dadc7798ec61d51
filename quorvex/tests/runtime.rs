//! The runtime's calls resolve, on the wrapped field, for the field types generated code meets.

use quorvex::__private::{AsDisplay as _, AsDynError as _, Field};
use std::error::Error;
use std::fmt;
use std::ops::Deref;
use std::path::{Path, PathBuf};
use std::sync::Arc;

#[derive(Debug)]
struct Leaf;

impl fmt::Display for Leaf {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("leaf")
    }
}

impl Error for Leaf {}

/// A user's wrapper that derefs to a boxed error without being one itself.
struct Wrapped(Box<dyn Error + Send + Sync>);

impl Deref for Wrapped {
    type Target = dyn Error + Send + Sync;
    fn deref(&self) -> &Self::Target {
        &*self.0
    }
}

/// The shapes of `source` methods the derive writes, each returning the `'static` trait object.
struct Fields {
    plain: Leaf,
    boxed_dyn: Box<dyn Error + Send + Sync + 'static>,
    boxed: Box<Leaf>,
    shared: Arc<Leaf>,
    wrapped: Wrapped,
    optional: Option<Leaf>,
    missing: Option<Leaf>,
    unwind_safe: Box<dyn Error + Send + Sync + std::panic::UnwindSafe>,
}

impl Fields {
    fn new() -> Self {
        Fields {
            plain: Leaf,
            boxed_dyn: Box::new(Leaf),
            boxed: Box::new(Leaf),
            shared: Arc::new(Leaf),
            wrapped: Wrapped(Box::new(Leaf)),
            optional: Some(Leaf),
            missing: None,
            unwind_safe: Box::new(Leaf),
        }
    }

    fn sources(&self) -> Vec<Option<&(dyn Error + 'static)>> {
        vec![
            Some(Field(&self.plain).as_dyn_error()),
            Some(Field(&self.boxed_dyn).as_dyn_error()),
            Some(Field(&self.boxed).as_dyn_error()),
            Some(Field(&self.shared).as_dyn_error()),
            Some(Field(&self.wrapped).as_dyn_error()),
            self.option_source(&self.optional),
            self.option_source(&self.missing),
            Some(Field(&self.unwind_safe).as_dyn_error()),
        ]
    }

    fn option_source<'a>(&self, field: &'a Option<Leaf>) -> Option<&'a (dyn Error + 'static)> {
        Some(Field(field.as_ref()?).as_dyn_error())
    }
}

#[test]
fn as_dyn_error_reaches_the_error_behind_every_field_shape() {
    let fields = Fields::new();
    let texts: Vec<String> = fields
        .sources()
        .iter()
        .map(|s| s.map_or("none".into(), |e| e.to_string()))
        .collect();
    assert_eq!(
        texts,
        ["leaf", "leaf", "leaf", "leaf", "leaf", "leaf", "none", "leaf"]
    );
    // The view is of the field itself, not of a copy or of the box around it.
    let inner = Field(&fields.boxed_dyn).as_dyn_error() as *const dyn Error as *const ();
    assert_eq!(
        inner,
        &*fields.boxed_dyn as *const (dyn Error + Send + Sync) as *const ()
    );
}

#[test]
fn transparent_forwarding_reaches_the_inner_source() {
    #[derive(Debug)]
    struct Outer(Leaf);
    impl fmt::Display for Outer {
        fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
            f.write_str("outer")
        }
    }
    impl Error for Outer {
        fn source(&self) -> Option<&(dyn Error + 'static)> {
            Some(&self.0)
        }
    }
    struct Transparent(Outer);
    let t = Transparent(Outer(Leaf));
    let forwarded = std::error::Error::source(Field(&t.0).as_dyn_error());
    assert_eq!(forwarded.map(|e| e.to_string()), Some("leaf".into()));
}

/// A derived `Display` binds fields by reference (`let Self { x } = self;`) and passes
/// `x = Field(x).as_display()` once, whatever placeholders use it.
#[test]
fn as_display_keeps_the_reference_for_every_placeholder() {
    struct Values {
        number: u32,
        text: &'static str,
        owned: String,
    }
    let values = Values {
        number: 255,
        text: "a\"b",
        owned: "c".into(),
    };
    let Values {
        number,
        text,
        owned,
    } = &values;
    let written = format!(
        "{number} {number:?} {number:#x} {text} {text:?} {owned}",
        number = Field(number).as_display(),
        text = Field(text).as_display(),
        owned = Field(owned).as_display(),
    );
    assert_eq!(written, "255 255 0xff a\"b \"a\\\"b\" c");
}

#[test]
fn as_display_shows_paths() {
    struct Files {
        owned: PathBuf,
        borrowed: &'static Path,
        boxed: Box<Path>,
        shared: std::rc::Rc<PathBuf>,
        cow: std::borrow::Cow<'static, Path>,
    }
    let files = Files {
        owned: PathBuf::from("/tmp/a b"),
        borrowed: Path::new("rel/c"),
        boxed: Path::new("d").into(),
        shared: PathBuf::from("e").into(),
        cow: Path::new("f").into(),
    };
    let Files {
        owned,
        borrowed,
        boxed,
        shared,
        cow,
    } = &files;
    let written = format!(
        "{owned} {borrowed} {boxed} {shared} {cow}",
        owned = Field(owned).as_display(),
        borrowed = Field(borrowed).as_display(),
        boxed = Field(boxed).as_display(),
        shared = Field(shared).as_display(),
        cow = Field(cow).as_display(),
    );
    assert_eq!(written, "/tmp/a b rel/c d e f");
}

#[test]
fn as_display_works_on_generic_display_types() {
    fn render<T: fmt::Display>(value: &T) -> String {
        format!("{value}", value = Field(value).as_display())
    }
    assert_eq!(render(&Leaf), "leaf");
    assert_eq!(render(&1.5), "1.5");
}
