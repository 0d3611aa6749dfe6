#include "cmd/dkgtrace/negative_command.h"

#include <ostream>

#include "cmd/dkgtrace/programs.h"
#include "cmd/dkgtrace/usage_error.h"
#include "known_answer/negative/negative_vectors.h"
#include "known_answer/report/report_json.h"

namespace dkgvec::dkgtrace {

const char* const kNegativeUsage = R"(negative: writes the program's negative vectors,
  one indented JSON document, to OUT (standard output without OUT): hostile round-2 messages
  of the entries (2, 3) and (3, 5), as two receivers of each see them, every one a recipe to
  apply to the honest messages, with the SHA-256 of each changed message's wire bytes, the
  result (valid or invalid), its flags and the sender to blame (kat/README.md). The same
  bytes on every run: kat/feldvec-negative.json and kat/pedvec-negative.json are its output.
  Before writing, the library's round 2 decides every test; a verdict, blamed sender or
  result hash that differs from the test's stops it.
  Exit status: 0 written; 1 OUT or standard output cannot be written; 2 bad arguments or a
  failed run; 3 the library's round 2 disagrees with a test.
)";

int Negative(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() < 2 || args.size() > 3)
    return UsageError(err, "negative takes a program and an optional OUT");
  const std::optional<Protocol> p = ParseProgram(args[1]);
  if (!p) return UsageError(err, "unknown program \"" + args[1] + "\": feldvec or pedvec");
  errors::Result<kat::Json> doc = negative::NegativeVectors(*p);
  if (!doc.ok()) {
    err << "dkgtrace negative: " << doc.error().Text() << "\n";
    return doc.error().Is(negative::ErrDisagreement) ? 3 : 2;
  }
  if (args.size() == 3) {
    if (errors::Error e = kat::writeJSON(args[2], doc.value())) {
      err << "dkgtrace negative: " << e.Text() << "\n";
      return 1;
    }
    err << "dkgtrace negative: wrote " << args[2] << " ("
        << doc.value().at("number_of_tests").get<int>() << " tests)\n";
  } else {
    out << kat::IndentedJSON(doc.value()) << '\n';
  }
  return 0;
}

}  // namespace dkgvec::dkgtrace
