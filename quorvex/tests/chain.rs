//! The chain of an error and its causes: each error once and in order, ending at the root cause
//! or where the causes come back to an error already passed.

use quorvex::Error;
use std::cell::Cell;
use std::error::Error as _;
use std::fmt;

/// An error whose source is set after it is made, so that chains of every shape can be built.
#[derive(Debug)]
struct Node {
    name: usize,
    source: Cell<Option<&'static Node>>,
}

impl fmt::Display for Node {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "node {}", self.name)
    }
}

impl std::error::Error for Node {
    fn source(&self) -> Option<&(dyn std::error::Error + 'static)> {
        Some(self.source.get()?)
    }
}

/// `tail` nodes leading into a ring of `ring` nodes, or to a root cause when `ring` is 0: the
/// nodes are named 0, 1, ... in the order of the chain.
fn chain_of(tail: usize, ring: usize) -> &'static Node {
    let nodes: Vec<&'static Node> = (0..tail + ring)
        .map(|name| {
            &*Box::leak(Box::new(Node {
                name,
                source: Cell::new(None),
            }))
        })
        .collect();
    for pair in nodes.windows(2) {
        pair[0].source.set(Some(pair[1]));
    }
    if ring > 0 {
        nodes[tail + ring - 1].source.set(Some(nodes[tail]));
    }
    nodes[0]
}

fn names(chain: quorvex::Chain<'_>) -> Vec<usize> {
    chain
        .map(|error| error.downcast_ref::<Node>().expect("a node").name)
        .collect()
}

#[test]
fn every_error_once_whatever_the_shape() {
    let shapes = [
        (1, 0),
        (6, 0),
        (0, 1),
        (1, 1),
        (0, 2),
        (3, 2),
        (2, 7),
        (7, 2),
        (100, 1),
        (1, 100),
        (63, 64),
        (64, 63),
        (0, 1000),
    ];
    for (tail, ring) in shapes {
        let chain = quorvex::chain(chain_of(tail, ring));
        let shape = format!("{tail} then a ring of {ring}");
        assert_eq!(chain.is_cyclic(), ring > 0, "{shape}");
        assert_eq!(chain.len(), tail + ring, "{shape}");
        assert_eq!(
            names(chain),
            (0..tail + ring).collect::<Vec<_>>(),
            "{shape}"
        );
    }
}

#[test]
fn an_ended_chain_stays_ended() {
    let mut chain = quorvex::chain(chain_of(0, 2));
    assert_eq!(chain.by_ref().count(), 2);
    assert_eq!(chain.size_hint(), (0, Some(0)));
    assert!(chain.next().is_none());
    assert!(chain.is_cyclic());
}

#[derive(Debug, Error)]
#[error("leaf")]
struct Leaf;

#[derive(Debug, Error)]
#[error("zero-sized")]
struct ZeroSized(#[source] Leaf);

#[derive(Debug, Error)]
#[error("code {code}")]
struct Code {
    code: u32,
}

#[derive(Debug, Error)]
#[error("first field")]
struct FirstField {
    #[source]
    inner: Code,
}

/// An error and its first field, or zero-sized errors, share an address: they are still
/// different errors, which a chain must not take for a cycle.
#[test]
fn errors_at_one_address_are_told_apart_by_their_type() {
    let zero_sized = ZeroSized(Leaf);
    let first_field = FirstField {
        inner: Code { code: 7 },
    };
    assert!(std::ptr::addr_eq(&zero_sized, zero_sized.source().unwrap()));
    assert!(std::ptr::addr_eq(
        &first_field,
        first_field.source().unwrap()
    ));
    let cases: [(&(dyn std::error::Error + 'static), &[&str]); 2] = [
        (&zero_sized, &["zero-sized", "leaf"]),
        (&first_field, &["first field", "code 7"]),
    ];
    for (error, expected) in cases {
        let chain = quorvex::chain(error);
        assert!(!chain.is_cyclic());
        let messages: Vec<String> = chain.map(ToString::to_string).collect();
        assert_eq!(messages, expected);
    }
}
