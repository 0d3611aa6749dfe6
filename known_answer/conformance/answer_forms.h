#pragma once

// What a request asks a test's response to hold: every member to write, by path ("fills/*/words",
// * standing for every item of a list), with its form ("integer", "64 hex digits", "decimal
// text of a double", "list of 256 items"). Derived from the expected values themselves, so
// that a new test or member of a vector file is asked for as it is added. Where a test's members
// depend on its outcome (a verdict: valid tests hold result hashes, refused decodings no value),
// the list is that of every test with a verdict in the file, the members not in every one
// marked, so that the list says nothing of the answer.

#include <vector>

#include "known_answer/report/report_json.h"

namespace dkgvec::dkgtrace {

// The answer list of a test whose expected values are those of `group` (one test, or every
// test with a verdict of its file): [{"member", "form"[, "when": "not in every case"]}, ...],
// in the order the members first appear. Members that only the judge reads are left out.
kat::Json AnswerForms(const std::vector<const kat::Json*>& group);

}  // namespace dkgvec::dkgtrace
