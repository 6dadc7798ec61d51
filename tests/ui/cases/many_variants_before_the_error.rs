// Thirty variants come before the one at fault, so that its tokens' span ids pass 256 (the first
// two bytes of each id on the wire differ): each error still points at that variant's own tokens,
// whether it begins or ends at an identifier, a punctuation mark, a literal or a group.
use quorvex::Error;

#[derive(Debug)]
pub struct Detail;

#[derive(Debug, Error)]
pub enum LateArgument {
    #[error("V00")] V00, #[error("V01")] V01, #[error("V02")] V02, #[error("V03")] V03,
    #[error("V04")] V04, #[error("V05")] V05, #[error("V06")] V06, #[error("V07")] V07,
    #[error("V08")] V08, #[error("V09")] V09, #[error("V10")] V10, #[error("V11")] V11,
    #[error("V12")] V12, #[error("V13")] V13, #[error("V14")] V14, #[error("V15")] V15,
    #[error("V16")] V16, #[error("V17")] V17, #[error("V18")] V18, #[error("V19")] V19,
    #[error("V20")] V20, #[error("V21")] V21, #[error("V22")] V22, #[error("V23")] V23,
    #[error("V24")] V24, #[error("V25")] V25, #[error("V26")] V26, #[error("V27")] V27,
    #[error("V28")] V28, #[error("V29")] V29,
    #[error("failed: {}", (.0))]
    Detailed(Detail),
}

#[derive(Debug, Error)]
pub enum LateUnlabelled {
    #[error("V00")] V00, #[error("V01")] V01, #[error("V02")] V02, #[error("V03")] V03,
    #[error("V04")] V04, #[error("V05")] V05, #[error("V06")] V06, #[error("V07")] V07,
    #[error("V08")] V08, #[error("V09")] V09, #[error("V10")] V10, #[error("V11")] V11,
    #[error("V12")] V12, #[error("V13")] V13, #[error("V14")] V14, #[error("V15")] V15,
    #[error("V16")] V16, #[error("V17")] V17, #[error("V18")] V18, #[error("V19")] V19,
    #[error("V20")] V20, #[error("V21")] V21, #[error("V22")] V22, #[error("V23")] V23,
    #[error("V24")] V24, #[error("V25")] V25, #[error("V26")] V26, #[error("V27")] V27,
    #[error("V28")] V28, #[error("V29")] V29,
    Unlabelled(u8),
}

#[derive(Debug, Error)]
pub enum LateDuplicate {
    #[error("V00")] V00, #[error("V01")] V01, #[error("V02")] V02, #[error("V03")] V03,
    #[error("V04")] V04, #[error("V05")] V05, #[error("V06")] V06, #[error("V07")] V07,
    #[error("V08")] V08, #[error("V09")] V09, #[error("V10")] V10, #[error("V11")] V11,
    #[error("V12")] V12, #[error("V13")] V13, #[error("V14")] V14, #[error("V15")] V15,
    #[error("V16")] V16, #[error("V17")] V17, #[error("V18")] V18, #[error("V19")] V19,
    #[error("V20")] V20, #[error("V21")] V21, #[error("V22")] V22, #[error("V23")] V23,
    #[error("V24")] V24, #[error("V25")] V25, #[error("V26")] V26, #[error("V27")] V27,
    #[error("V28")] V28, #[error("V29")] V29,
    #[error("first")]
    #[error("second")]
    Twice,
}

#[derive(Debug, Error)]
pub enum LateSourceArguments {
    #[error("V00")] V00, #[error("V01")] V01, #[error("V02")] V02, #[error("V03")] V03,
    #[error("V04")] V04, #[error("V05")] V05, #[error("V06")] V06, #[error("V07")] V07,
    #[error("V08")] V08, #[error("V09")] V09, #[error("V10")] V10, #[error("V11")] V11,
    #[error("V12")] V12, #[error("V13")] V13, #[error("V14")] V14, #[error("V15")] V15,
    #[error("V16")] V16, #[error("V17")] V17, #[error("V18")] V18, #[error("V19")] V19,
    #[error("V20")] V20, #[error("V21")] V21, #[error("V22")] V22, #[error("V23")] V23,
    #[error("V24")] V24, #[error("V25")] V25, #[error("V26")] V26, #[error("V27")] V27,
    #[error("V28")] V28, #[error("V29")] V29,
    #[error("failed")]
    Io(#[source(inner)] std::io::Error),
}
