#pragma once

// The exit statuses of dkgtrace, one meaning each for every verb. diff sets the numbers: 0 and 3
// are its two kinds of agreement, 1 a difference; every verb's failure to do its work is 2.

#include <string_view>

namespace dkgvec::dkgtrace {

// trace and negative wrote their document, accumulate its digests, prompt its files; diff:
// identical bytes; validate: every test passed.
inline constexpr int kExitDone = 0;
// diff: a value GOT holds differs from the expected one, or an entry of GOT matches none;
// accumulate --check: a digest differs from the file's; validate: a test failed (those of an
// unreadable response file too), or a response answers a tc_id its request has not.
inline constexpr int kExitValueDiffers = 1;
// Nothing, or not all, was done: bad arguments, an input that cannot be read or is not shaped
// like a report, a failed run (one of the tool's own checks included), an output that cannot be
// written, a thread the system refuses, memory run out.
inline constexpr int kExitFailed = 2;
// diff: every value present agrees, but the report is partial, holds members no report of the
// program has, or only its text differs; validate: tests are missing, every one present passed.
inline constexpr int kExitAgrees = 3;

// The table above as the help shows it, after every verb's usage.
inline constexpr std::string_view kExitStatusHelp =
    R"(exit status, alike for every verb (one line on standard error says why when it is not 0):
  0  done: trace and negative wrote their document, accumulate its digests, prompt its
     files; diff: the two files' bytes are identical; validate: every test passed
  1  diff: a value GOT holds differs, or an entry of GOT matches no entry of EXPECTED;
     accumulate --check: a digest differs from SHIPPED's; validate: a test failed (those of a
     response file that cannot be read included), or a response answers a tc_id its request
     has not
  2  not done: bad arguments; an input that cannot be read, is not JSON or is not shaped like
     the program's report (validate: a round without its manifest, a file that differs from
     it, a malformed expected file; accumulate --check: a SHIPPED without the digests of K);
     a run that failed (a protocol failure, or a value that trace or negative computes a
     second time disagreeing with the run); OUT, FILE or standard output that cannot be
     written (a file at OUT or FILE is left as it was); a thread the system refuses; memory
     run out
  3  diff: every value present agrees, but the report is partial, holds members that no
     report of the program has, or only its text differs; validate: tests are missing (no
     response to them), and every test present passed
)";

}  // namespace dkgvec::dkgtrace
