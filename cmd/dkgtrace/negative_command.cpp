/*
 * Builds the negative vectors of one program and writes them either to a named file or to the
 * output stream. Arguments are settled first, then the whole document is built, and only then is
 * anything written, so a failed build leaves OUT as it was. Messages about the run go to err.
 */
#include "cmd/dkgtrace/negative_command.h"

#include <ostream>

#include "cmd/dkgtrace/usage.h"
#include "known_answer/compare/exit_status.h"
#include "known_answer/negative/negative_vectors.h"
#include "known_answer/programs/programs.h"
#include "known_answer/report/report_json.h"
#include "ringlib/utils/errors/printable.h"

namespace dkgvec::dkgtrace {

const char* const kNegativeSynopsis = "dkgtrace negative feldvec|pedvec [OUT]";

const char* const kNegativeHelp = R"(negative: writes the program's negative vectors,
  one indented JSON document, to OUT (standard output without OUT): hostile round-2 messages
  of the entries (1, 2), (2, 3), (3, 5) and (10, 11), as two receivers of each see them,
  every one a recipe to apply to the honest messages, with the SHA-256 of each changed
  message's wire bytes, the result (valid or invalid), its flags, the sender to blame, for
  two faults at different checks the check that finds the first, and the rule that decides
  it (protocol, or hardening naming the check this suite adds); then multi-receiver
  tests of what round 2 accepts by design (an equivocating sender, a second opening sent to
  one receiver), with what every receiver saw and the secret every t-subset reconstructs
  (kat/README.md). The same bytes on every run: kat/feldvec-negative.json and
  kat/pedvec-negative.json are its output. Before writing, the library's round 2 decides
  every test; a verdict, blamed sender, first check or result hash that differs from the
  test's stops it.
)";

int Negative(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Asked before the argument count is checked, so that a call for help is not refused for lacking
  // a program.
  if (AsksForHelp(args)) return WriteVerbUsage(out, kNegativeSynopsis, kNegativeHelp);
  // args[0] is the verb itself: two entries send the document to out, three name OUT as args[2].
  if (args.size() < 2 || args.size() > 3)
    return UsageError(err, "negative", "negative takes a program and an optional OUT");
  const std::optional<Protocol> p = ProgramArgument(err, "negative", args[1]);
  if (!p) return kExitFailed;
  // A verdict of the library's round 2 that disagrees with a test is a failed run too.
  errors::Result<kat::Json> doc = negative::NegativeVectors(*p);
  if (!doc.ok()) {
    err << "dkgtrace negative: " << doc.error().Text() << "\n";
    return kExitFailed;
  }
  if (args.size() == 3) {
    if (errors::Error e = kat::WriteJSON(args[2], doc.value())) {
      err << "dkgtrace negative: " << e.Text() << "\n";
      return kExitFailed;
    }
    // Goes to err, like the refusals, so that out carries the document and nothing else.
    err << "dkgtrace negative: wrote " << errors::Printable(args[2], 4096) << " ("
        << doc.value().at("number_of_tests").get<int>() << " tests)\n";
  } else {
    out << kat::IndentedJSON(doc.value()) << '\n';
  }
  // A write to out that failed does not change this status; main learns of it from
  // OutputBuffer::Failure after its flush.
  return kExitDone;
}

}  // namespace dkgvec::dkgtrace
