#pragma once

// What a request asks a test's response to hold: every member to write, by path ("fills/*/words",
// * standing for every item of a list), with its form ("integer", "64 hex digits", "decimal
// text of a double", "list of 256 items"). Derived from the expected values themselves, so
// that a new test or member of a vector file is asked for as it is added. The list must say
// nothing of the answer, so where members follow from the outcome the list is that of many
// tests, the members not in every one marked "not in every case": every member of the tests
// with a verdict (valid tests hold result hashes, refused decodings no value), and within a
// list inside a list (a sampler's attempts, whose members follow its path) every member any
// test of the file has there.

#include <vector>

#include "known_answer/report/report_json.h"

namespace dkgvec::dkgtrace {

// [{"member", "form"[, "when"]}, ...] for a test whose expected values
// are the union of `own`, with the lists inside lists taken over `file` (every test of the
// file) too, in the order the members first appear. "when" marks a member not in every case:
// "in the first K items" where one test's list holds it in its first K items only, else
// "not in every case". Members only the judge reads are left out.
kat::Json AnswerForms(const std::vector<const kat::Json*>& own,
                      const std::vector<const kat::Json*>& file);

}  // namespace dkgvec::dkgtrace
