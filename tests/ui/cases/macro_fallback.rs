// An invalid item produced by a macro: one diagnostic, and the stand-by impls compile for
// its raw-identifier name, lifetimes, const generics, defaults and where clause.
use quorvex::Error;

macro_rules! declare {
    ($(#[$m:meta])* $vis:vis struct $name:ident<$t:ident: $bound:path> { $field:ident: $ty:ty }) => {
        #[derive(Debug, Error)]
        #[allow(non_camel_case_types)]
        $(#[$m])*
        $vis struct $name<'a, $t: $bound, const N: usize = 3>
        where
            $t: 'a,
        {
            #[source]
            #[source]
            pub $field: $ty,
            pub marker: &'a [$t; N],
        }
    };
}

declare! {
    #[error("raw")]
    pub struct r#match<r#in: Clone> { r#type: std::io::Error }
}
