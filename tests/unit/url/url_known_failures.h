// Web-platform-tests URL cases that this parser does not pass, each with its reason. The WPT
// tests fail when a case fails without being listed here, or when a listed case passes.
//
// All of them are domains that libidn2 2.3.3 (the system's UTS #46 implementation) processes
// differently from current UTS #46; the cases are grouped by that reason. Non-ASCII inputs are
// written as UTF-8 byte escapes.
#pragma once

#include <string>
#include <vector>

namespace orva::url {

// One listed WPT case that is expected to fail. Only suite and key take part in matching:
// check_against_known gathers the keys of one suite into a set, then requires that each failing
// key is in that set and that each key in the set fails. A key that differs by even one byte from
// the key the test builds therefore produces two errors: the real failure is reported as unlisted,
// and the entry is reported as listed but passing.
struct KnownFailure {
    // Compared with == against the suite name the test passes in, so it must be spelled exactly as
    // in the TEST bodies, case included. An entry whose suite matches no test is never collected
    // into any listed set. No expectation ever looks at that entry, and the case it was meant to
    // cover is reported as an unlisted failure.
    std::string suite;       // "urltestdata", "toascii" or "IdnaTestV2"
    std::string key;         // the input (urltestdata: input + " @ " + base when there is a base)
    // No shown test reads this field. It records, for a reader, the code point the system IDNA
    // library rejects and the error it reports. Where no single code point is named, it says "a
    // code point of this label" instead. Editing it cannot change a test result, so it may be
    // reworded freely.
    std::string code_point;  // the code point libidn2 refuses, and its error
};

// A reason plus the cases that fail for it. Grouping has no effect on matching: known_failures
// flattens every group into one list before any suite filter is applied. Moving a case to another
// group, or adding a new group, changes only how the table reads. An empty group is allowed and
// contributes nothing.
struct KnownFailureGroup {
    // Free text that no test prints or compares; it exists only for whoever edits the table.
    std::string reason;
    // Cases in table order. Order matters only to the flattened list, and check_against_known
    // collects keys into a std::set, so it ignores order.
    std::vector<KnownFailure> cases;
};

// Builds the table once, on the first call, in a function-local static, and returns a reference to
// it; every later call returns the same object. The function is inline in a header, so every
// translation unit that includes it shares that one static. C++ makes the first initialisation of
// a function-local static thread-safe, so concurrent first calls still build it only once. The
// reference stays valid until static objects are destroyed at program exit.
inline const std::vector<KnownFailureGroup>& known_failure_groups() {
    // Designated initialisers (a C++20 form) must name fields in declaration order: reason before
    // cases, then suite, key, code_point, or the code does not compile. Keys split over adjacent
    // string literals are joined by the compiler. A literal is closed after a hex escape whenever
    // the next character is a hex digit, because a \x escape takes every hex digit that follows
    // it. So "\xB3" "6" stays two characters, whereas "\xB36" would be read as one escape.
    static const std::vector<KnownFailureGroup> groups = {
        {.reason = "IDNA2008 code point validity: libidn2 2.3.3 refuses symbols, punctuation and "
                   "some historic scripts that current UTS #46 accepts",
         .cases =
             {
                 {.suite = "urltestdata",
                  .key = "ftp://%e2%98%83",
                  .code_point = "U+2603 SNOWMAN (IDN2_DISALLOWED)"},
                 {.suite = "urltestdata",
                  .key = "https://%e2%98%83",
                  .code_point = "U+2603 SNOWMAN (IDN2_DISALLOWED)"},
                 {.suite = "toascii",
                  .key = "a\xE2\x80\xA0--",
                  .code_point = "U+2020 DAGGER (IDN2_DISALLOWED)"},
                 {.suite = "toascii",
                  .key = "-\xE2\x80\xA0",
                  .code_point = "U+2020 DAGGER (IDN2_DISALLOWED)"},
                 {.suite = "toascii",
                  .key =
                      "x01234567890123456789012345678901234567890123456789012345678901\xE2\x80\xA0",
                  .code_point = "U+2020 DAGGER (IDN2_DISALLOWED)"},
                 {.suite = "toascii",
                  .key = "www.lookout\xE2\x80\xA7net",
                  .code_point = "U+2027 HYPHENATION POINT (IDN2_DISALLOWED)"},
                 {.suite = "toascii",
                  .key = "\xE2\x99\xA5.net",
                  .code_point = "U+2665 BLACK HEART SUIT (IDN2_DISALLOWED)"},
                 {.suite = "toascii",
                  .key = "\xF0\xAF\xA1\xA8.com",
                  .code_point = "U+2F868 CJK COMPATIBILITY IDEOGRAPH-2F868 (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xC2\xA1",
                  .code_point = "U+00A1 INVERTED EXCLAMATION MARK (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xE1\xA7\x9A",
                  .code_point = "U+19DA NEW TAI LUE THAM DIGIT ONE (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xE2\x98\x95",
                  .code_point = "U+2615 HOT BEVERAGE (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xEF\xA5\x91\xF0\xAF\xA1\xA8\xF0\xAF\xA1\xB4\xF0\xAF\xA4\x9F\xF0\xAF\xA5"
                         "\x9F\xF0\xAF\xA6"
                         "\xBF",
                  .code_point = "U+2F868 CJK COMPATIBILITY IDEOGRAPH-2F868 (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key =
                      "\xF0\x9E\xA4\xB7.\xF0\x90\xAE\x90\xF0\x9E\xA2\x81\xF0\x90\xB9\xA0\xD8\xA4",
                  .code_point = "a code point of this label (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xF0\x9E\xA4\xB7."
                         "\xF0\x90\xAE\x90\xF0\x9E\xA2\x81\xF0\x90\xB9\xA0\xD9\x88\xD9\x94",
                  .code_point = "a code point of this label (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xF0\x9E\xA4\x95."
                         "\xF0\x90\xAE\x90\xF0\x9E\xA2\x81\xF0\x90\xB9\xA0\xD9\x88\xD9\x94",
                  .code_point = "a code point of this label (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key =
                      "\xF0\x9E\xA4\x95.\xF0\x90\xAE\x90\xF0\x9E\xA2\x81\xF0\x90\xB9\xA0\xD8\xA4",
                  .code_point = "a code point of this label (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xC3\x9F\xEF\xBD\xA1\xF0\x90\x8B\xB3\xE1\x82\xAC\xE0\xBE\xB8",
                  .code_point = "U+102F3 COPTIC EPACT NUMBER ONE HUNDRED (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xC3\x9F\xE3\x80\x82\xF0\x90\x8B\xB3\xE1\x82\xAC\xE0\xBE\xB8",
                  .code_point = "U+102F3 COPTIC EPACT NUMBER ONE HUNDRED (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xC3\x9F\xE3\x80\x82\xF0\x90\x8B\xB3\xE2\xB4\x8C\xE0\xBE\xB8",
                  .code_point = "U+102F3 COPTIC EPACT NUMBER ONE HUNDRED (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "SS\xE3\x80\x82\xF0\x90\x8B\xB3\xE1\x82\xAC\xE0\xBE\xB8",
                  .code_point = "U+102F3 COPTIC EPACT NUMBER ONE HUNDRED (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "ss\xE3\x80\x82\xF0\x90\x8B\xB3\xE2\xB4\x8C\xE0\xBE\xB8",
                  .code_point = "U+102F3 COPTIC EPACT NUMBER ONE HUNDRED (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "Ss\xE3\x80\x82\xF0\x90\x8B\xB3\xE1\x82\xAC\xE0\xBE\xB8",
                  .code_point = "U+102F3 COPTIC EPACT NUMBER ONE HUNDRED (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "ss.\xF0\x90\x8B\xB3\xE2\xB4\x8C\xE0\xBE\xB8",
                  .code_point = "U+102F3 COPTIC EPACT NUMBER ONE HUNDRED (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "SS.\xF0\x90\x8B\xB3\xE1\x82\xAC\xE0\xBE\xB8",
                  .code_point = "U+102F3 COPTIC EPACT NUMBER ONE HUNDRED (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "Ss.\xF0\x90\x8B\xB3\xE1\x82\xAC\xE0\xBE\xB8",
                  .code_point = "U+102F3 COPTIC EPACT NUMBER ONE HUNDRED (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xC3\x9F.\xF0\x90\x8B\xB3\xE2\xB4\x8C\xE0\xBE\xB8",
                  .code_point = "U+102F3 COPTIC EPACT NUMBER ONE HUNDRED (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xC3\x9F\xEF\xBD\xA1\xF0\x90\x8B\xB3\xE2\xB4\x8C\xE0\xBE\xB8",
                  .code_point = "U+102F3 COPTIC EPACT NUMBER ONE HUNDRED (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "SS\xEF\xBD\xA1\xF0\x90\x8B\xB3\xE1\x82\xAC\xE0\xBE\xB8",
                  .code_point = "U+102F3 COPTIC EPACT NUMBER ONE HUNDRED (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "ss\xEF\xBD\xA1\xF0\x90\x8B\xB3\xE2\xB4\x8C\xE0\xBE\xB8",
                  .code_point = "U+102F3 COPTIC EPACT NUMBER ONE HUNDRED (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "Ss\xEF\xBD\xA1\xF0\x90\x8B\xB3\xE1\x82\xAC\xE0\xBE\xB8",
                  .code_point = "U+102F3 COPTIC EPACT NUMBER ONE HUNDRED (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xE1\x9A\xAD\xEF\xBD\xA1\xF0\x9D\x8C\xA0\xC3\x9F\xF0\x96\xAB\xB1",
                  .code_point = "U+1D320 TETRAGRAM FOR DUTIES (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xE1\x9A\xAD\xE3\x80\x82\xF0\x9D\x8C\xA0\xC3\x9F\xF0\x96\xAB\xB1",
                  .code_point = "U+1D320 TETRAGRAM FOR DUTIES (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xE1\x9A\xAD\xE3\x80\x82\xF0\x9D\x8C\xA0SS\xF0\x96\xAB\xB1",
                  .code_point = "U+1D320 TETRAGRAM FOR DUTIES (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xE1\x9A\xAD\xE3\x80\x82\xF0\x9D\x8C\xA0ss\xF0\x96\xAB\xB1",
                  .code_point = "U+1D320 TETRAGRAM FOR DUTIES (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xE1\x9A\xAD\xE3\x80\x82\xF0\x9D\x8C\xA0Ss\xF0\x96\xAB\xB1",
                  .code_point = "U+1D320 TETRAGRAM FOR DUTIES (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xE1\x9A\xAD.\xF0\x9D\x8C\xA0ss\xF0\x96\xAB\xB1",
                  .code_point = "U+1D320 TETRAGRAM FOR DUTIES (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xE1\x9A\xAD.\xF0\x9D\x8C\xA0SS\xF0\x96\xAB\xB1",
                  .code_point = "U+1D320 TETRAGRAM FOR DUTIES (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xE1\x9A\xAD.\xF0\x9D\x8C\xA0Ss\xF0\x96\xAB\xB1",
                  .code_point = "U+1D320 TETRAGRAM FOR DUTIES (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xE1\x9A\xAD.\xF0\x9D\x8C\xA0\xC3\x9F\xF0\x96\xAB\xB1",
                  .code_point = "U+1D320 TETRAGRAM FOR DUTIES (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xE1\x9A\xAD\xEF\xBD\xA1\xF0\x9D\x8C\xA0SS\xF0\x96\xAB\xB1",
                  .code_point = "U+1D320 TETRAGRAM FOR DUTIES (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xE1\x9A\xAD\xEF\xBD\xA1\xF0\x9D\x8C\xA0ss\xF0\x96\xAB\xB1",
                  .code_point = "U+1D320 TETRAGRAM FOR DUTIES (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xE1\x9A\xAD\xEF\xBD\xA1\xF0\x9D\x8C\xA0Ss\xF0\x96\xAB\xB1",
                  .code_point = "U+1D320 TETRAGRAM FOR DUTIES (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "-\xF0\x90\x8B\xB7\xF0\x96\xBE\x91\xE3\x80\x82\xF3\xA0\x86\xAC",
                  .code_point = "U+102F7 COPTIC EPACT NUMBER FIVE HUNDRED (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xE1\x82\xBA\xF0\x90\x8B\xB8\xF3\xA0\x84\x84\xE3\x80\x82\xF0\x9D\x9F\x9D"
                         "\xED\x9F\xB6\xE1"
                         "\x80\xBA",
                  .code_point = "U+102F8 COPTIC EPACT NUMBER SIX HUNDRED (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xE1\x82\xBA\xF0\x90\x8B\xB8\xF3\xA0\x84\x84\xE3\x80\x82"
                         "5\xED\x9F\xB6\xE1\x80\xBA",
                  .code_point = "U+102F8 COPTIC EPACT NUMBER SIX HUNDRED (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xE2\xB4\x9A\xF0\x90\x8B\xB8\xF3\xA0\x84\x84\xE3\x80\x82"
                         "5\xED\x9F\xB6\xE1\x80\xBA",
                  .code_point = "U+102F8 COPTIC EPACT NUMBER SIX HUNDRED (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xE2\xB4\x9A\xF0\x90\x8B\xB8.5\xED\x9F\xB6\xE1\x80\xBA",
                  .code_point = "U+102F8 COPTIC EPACT NUMBER SIX HUNDRED (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xE1\x82\xBA\xF0\x90\x8B\xB8.5\xED\x9F\xB6\xE1\x80\xBA",
                  .code_point = "U+102F8 COPTIC EPACT NUMBER SIX HUNDRED (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xE2\xB4\x9A\xF0\x90\x8B\xB8\xF3\xA0\x84\x84\xE3\x80\x82\xF0\x9D\x9F\x9D"
                         "\xED\x9F\xB6\xE1"
                         "\x80\xBA",
                  .code_point = "U+102F8 COPTIC EPACT NUMBER SIX HUNDRED (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xE1\xA1\x99.\xE2\x89\xAF\xF0\x90\x8B\xB2\xE2\x89\xA0",
                  .code_point = "U+102F2 COPTIC EPACT NUMBER NINETY (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xE1\xA1\x99.>\xCC\xB8\xF0\x90\x8B\xB2=\xCC\xB8",
                  .code_point = "U+102F2 COPTIC EPACT NUMBER NINETY (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xE2\x84\xB2\xE1\x9F\x92.=\xCC\xB8",
                  .code_point = "U+2132 TURNED CAPITAL F (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xE2\x84\xB2\xE1\x9F\x92.\xE2\x89\xA0",
                  .code_point = "U+2132 TURNED CAPITAL F (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "9\xE9\x9A\x81\xE2\xAF\xAE.",
                  .code_point = "U+2BEE RIGHTWARDS TWO-HEADED ARROW WITH TRIANGLE ARROWHEADS "
                                "(IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xDA\xB9\xEF\xBC\x8E\xE1\xA1\xB3\xE1\x85\x9F",
                  .code_point = "U+115F HANGUL CHOSEONG FILLER (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xDA\xB9.\xE1\xA1\xB3\xE1\x85\x9F",
                  .code_point = "U+115F HANGUL CHOSEONG FILLER (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "ss\xEA\xAB\xB6\xE1\xA2\xA5.\xE2\x8A\xB6\xE2\xB4\xA1\xE2\xB4\x96",
                  .code_point = "U+22B6 ORIGINAL OF (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "SS\xEA\xAB\xB6\xE1\xA2\xA5.\xE2\x8A\xB6\xE1\x83\x81\xE1\x82\xB6",
                  .code_point = "U+22B6 ORIGINAL OF (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "Ss\xEA\xAB\xB6\xE1\xA2\xA5.\xE2\x8A\xB6\xE1\x83\x81\xE2\xB4\x96",
                  .code_point = "U+22B6 ORIGINAL OF (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xE2\x89\xA0\xE3\x80\x82\xF0\x9F\x9E\xB3\xF0\x9D\x9F\xB2",
                  .code_point = "U+1F7B3 VERY HEAVY FIVE SPOKED ASTERISK (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "=\xCC\xB8\xE3\x80\x82\xF0\x9F\x9E\xB3\xF0\x9D\x9F\xB2",
                  .code_point = "U+1F7B3 VERY HEAVY FIVE SPOKED ASTERISK (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xE2\x89\xA0\xE3\x80\x82\xF0\x9F\x9E\xB3"
                         "6",
                  .code_point = "U+1F7B3 VERY HEAVY FIVE SPOKED ASTERISK (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "=\xCC\xB8\xE3\x80\x82\xF0\x9F\x9E\xB3"
                         "6",
                  .code_point = "U+1F7B3 VERY HEAVY FIVE SPOKED ASTERISK (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xE2\x89\xA0.\xF0\x9F\x9E\xB3"
                         "6",
                  .code_point = "U+1F7B3 VERY HEAVY FIVE SPOKED ASTERISK (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "=\xCC\xB8.\xF0\x9F\x9E\xB3"
                         "6",
                  .code_point = "U+1F7B3 VERY HEAVY FIVE SPOKED ASTERISK (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xF0\x9F\x95\xBC\xEF\xBC\x8E\xEF\xBE\xA0",
                  .code_point = "U+1F57C TELEPHONE RECEIVER WITH PAGE (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xF0\x9F\x95\xBC.\xE1\x85\xA0",
                  .code_point = "U+1F57C TELEPHONE RECEIVER WITH PAGE (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xF0\x9F\x95\xBC.",
                  .code_point = "U+1F57C TELEPHONE RECEIVER WITH PAGE (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xF0\x90\xA9\x97.\xE2\xB4\x89\xE2\xB4\x95",
                  .code_point = "a code point of this label (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xF0\x90\xA9\x97.\xE1\x82\xA9\xE1\x82\xB5",
                  .code_point = "a code point of this label (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xF0\x90\xA9\x97.\xE1\x82\xA9\xE2\xB4\x95",
                  .code_point = "a code point of this label (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xEA\x97\xB7\xF0\x91\x86\x80.\xDD\x9D\xF0\x90\xA9\x92",
                  .code_point = "a code point of this label (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xCF\x82.\xD9\x81\xD9\x85\xD9\x8A\xF0\x9F\x9E\x9B"
                         "1.",
                  .code_point =
                      "U+1F79B WHITE DIAMOND CONTAINING BLACK MEDIUM DIAMOND (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xCE\xA3.\xD9\x81\xD9\x85\xD9\x8A\xF0\x9F\x9E\x9B"
                         "1.",
                  .code_point =
                      "U+1F79B WHITE DIAMOND CONTAINING BLACK MEDIUM DIAMOND (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xCF\x83.\xD9\x81\xD9\x85\xD9\x8A\xF0\x9F\x9E\x9B"
                         "1.",
                  .code_point =
                      "U+1F79B WHITE DIAMOND CONTAINING BLACK MEDIUM DIAMOND (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xF3\xA0\x86\x93\xE2\x9B\x8F-\xE3\x80\x82\xEA\xA1\x92",
                  .code_point = "U+26CF PICK (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "1\xF0\x9D\xA8\x99\xE2\xB8\x96.",
                  .code_point = "U+2E16 DOTTED RIGHT-POINTING ANGLE (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xF0\x9F\x82\xB4\xE1\x82\xAB.\xE2\x89\xAE",
                  .code_point = "U+1F0B4 PLAYING CARD FOUR OF HEARTS (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xF0\x9F\x82\xB4\xE1\x82\xAB.<\xCC\xB8",
                  .code_point = "U+1F0B4 PLAYING CARD FOUR OF HEARTS (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xF0\x9F\x82\xB4\xE2\xB4\x8B.<\xCC\xB8",
                  .code_point = "U+1F0B4 PLAYING CARD FOUR OF HEARTS (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xF0\x9F\x82\xB4\xE2\xB4\x8B.\xE2\x89\xAE",
                  .code_point = "U+1F0B4 PLAYING CARD FOUR OF HEARTS (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "84\xF0\x9D\x88\xBB.\xF0\x90\x8B\xB5\xE2\x9B\xA7",
                  .code_point = "U+1D23B GREEK INSTRUMENTAL NOTATION SYMBOL-48 (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xF0\x9D\x85\xB5\xE3\x80\x82"
                         "9\xF0\x9E\x80\x88\xE4\xAC\xBA"
                         "1.",
                  .code_point = "U+1D175 MUSICAL SYMBOL BEGIN TIE (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "-\xEF\xBD\xA1\xE2\xBA\x90",
                  .code_point = "U+2E90 CJK RADICAL LAME THREE (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "-\xE3\x80\x82\xE2\xBA\x90",
                  .code_point = "U+2E90 CJK RADICAL LAME THREE (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xF0\x90\x8B\xB7.",
                  .code_point = "U+102F7 COPTIC EPACT NUMBER FIVE HUNDRED (IDN2_DISALLOWED)"},
             }},
        {.reason =
             "Older Unicode tables: the code point was assigned after libidn2 2.3.3's tables, "
             "and current UTS #46 accepts it",
         .cases =
             {
                 {.suite = "IdnaTestV2",
                  .key = "\xE3\xA8\x9B\xF0\x98\xB1\x8E.\xE3\x80\x82"
                         "7\xE0\xB4\x81",
                  .code_point = "U+18C4E KHITAN SMALL SCRIPT CHARACTER-18C4E (IDN2_UNASSIGNED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xF0\xB2\xA4\xB1"
                         "20.\xE9\x9F\xB3.\xEA\xA1\xA6"
                         "1.",
                  .code_point = "U+32931 (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xF0\xB2\xAE\x9A"
                         "9\xEA\x8D\xA9\xE1\x9F\x93.ss",
                  .code_point = "U+32B9A (IDN2_DISALLOWED)"},
                 {.suite = "IdnaTestV2",
                  .key = "\xF0\xB2\xAE\x9A"
                         "9\xEA\x8D\xA9\xE1\x9F\x93.SS",
                  .code_point = "U+32B9A (IDN2_DISALLOWED)"},
             }},
    };
    // Returned by reference; callers that need their own list, such as known_failures, copy from
    // it.
    return groups;
}

// Every listed case, whatever its group.
inline const std::vector<KnownFailure>& known_failures() {
    // Flattened once, on first use, by an immediately invoked lambda. The result holds its own
    // copies of every case and does not refer back to the groups. Order is group by group, with
    // each group's cases in table order. check_against_known filters this one list by suite, so
    // the same list serves all three WPT tests.
    static const std::vector<KnownFailure> all = [] {
        // Starts empty. With no groups, or only empty groups, it stays empty; each suite's listed
        // set is then empty too, so any failing case is reported as unlisted.
        std::vector<KnownFailure> cases;
        // This call is what creates the grouped table if no earlier caller has. Each group's cases
        // are appended as copies, in order.
        for (const auto& group : known_failure_groups())
            cases.insert(cases.end(), group.cases.begin(), group.cases.end());
        // Leaves the lambda by move or elision into the static rather than by a further copy.
        return cases;
    }();
    // Same object on every call, like known_failure_groups.
    return all;
}

}  // namespace orva::url
