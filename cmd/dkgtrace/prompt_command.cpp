#include "cmd/dkgtrace/prompt_command.h"

#include <algorithm>
#include <ostream>

#include "cmd/dkgtrace/accumulate_command.h"
#include "cmd/dkgtrace/decimal.h"
#include "cmd/dkgtrace/usage.h"
#include "known_answer/compare/exit_status.h"
#include "known_answer/conformance/conformance_files.h"
#include "known_answer/programs/programs.h"

namespace dkgvec::dkgtrace {

const char* const kPromptSynopsis = "dkgtrace prompt DIR [--kinds K,...] [--max-n N] [--jobs J]";

const char* const kPromptHelp = R"(prompt: writes the request files of a conformance round to
  DIR/requests/ and their expected files to DIR/expected/ (docs/conformance.md). A request holds
  each test's inputs under a tc_id and nothing of its answer; the implementation under test
  writes one response file of the same name to DIR/responses/, and dkgtrace validate DIR
  judges it. Kinds (--kinds, comma-separated, default all): report (feldvec-report.json,
  pedvec-report.json: the run-plan entries with n <= N), negative (feldvec-negative.json,
  pedvec-negative.json: every negative vector, with the full bytes of every round-2 message),
  accumulated (accumulated.json: the digests of every 1 <= t < n <= N of both programs) and
  components (components-NAME.json, one per file of kat/components/). N is 2..64, default 11;
  J threads compute the accumulated digests (default: the processors the process may run on).
  Files are written as the programs write their reports: a file already there is replaced
  only by a complete one.
)";

namespace {

int usageError(std::ostream& err, const std::string& msg) { return UsageError(err, "prompt", msg); }

}  // namespace

int PromptCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (AsksForHelp(args, {"--kinds", "--max-n", "--jobs"}))
    return WriteVerbUsage(out, kPromptSynopsis, kPromptHelp);
  if (args.size() < 2 || args[1].rfind("--", 0) == 0)
    return usageError(err, "prompt takes a directory DIR");
  const std::string dir = args[1];
  PromptOptions o;
  o.jobs = UsableProcessors();
  std::vector<Kind> kinds(std::begin(kAllKinds), std::end(kAllKinds));
  for (std::size_t i = 2; i < args.size(); i += 2) {
    const std::string& opt = args[i];
    if (opt != "--kinds" && opt != "--max-n" && opt != "--jobs")
      return usageError(err, "unknown argument \"" + opt + "\"");
    if (i + 1 == args.size()) return usageError(err, opt + " needs a value");
    const std::string& value = args[i + 1];
    if (opt == "--kinds") {
      kinds.clear();
      std::size_t start = 0;
      while (start <= value.size()) {
        const std::size_t comma = std::min(value.find(',', start), value.size());
        const std::string name = value.substr(start, comma - start);
        const std::optional<Kind> k = ParseKind(name);
        if (!k)
          return usageError(
              err, "unknown kind \"" + name + "\": report, negative, accumulated or components");
        if (std::find(kinds.begin(), kinds.end(), *k) == kinds.end()) kinds.push_back(*k);
        start = comma + 1;
      }
      continue;
    }
    const std::optional<int> v = ParseDecimal(value);
    if (!v) return usageError(err, opt + " is not a decimal integer: \"" + value + "\"");
    if (opt == "--max-n" && (*v < 2 || *v > kMaxN))
      return usageError(err, "--max-n must be in 2.." + std::to_string(kMaxN) + ", got " + value);
    if (opt == "--jobs" && (*v < 1 || *v > 1024))
      return usageError(err, "--jobs must be in 1..1024, got " + value);
    (opt == "--max-n" ? o.maxN : o.jobs) = *v;
  }
  o.kinds = kinds;
  errors::Result<std::vector<PromptedFile>> files = PromptFiles(o);
  if (!files.ok()) {
    err << "dkgtrace prompt: " << files.error().Text() << "\n";
    return kExitFailed;
  }
  for (const PromptedFile& f : files.value()) {
    // The expected file first: a request is never there without its answers.
    for (const auto& [sub, doc] : {std::pair{"expected", &f.expected}, {"requests", &f.request}})
      if (errors::Error e = kat::WriteJSON(dir + "/" + sub + "/" + f.name, *doc)) {
        err << "dkgtrace prompt: " << e.Text() << "\n";
        return kExitFailed;
      }
    out << "requests/" << f.name << ": " << f.expected.at("tests").size() << " tests\n";
  }
  out << "write the responses to " << dir << "/responses/ under the same names, then run "
      << "dkgtrace validate " << dir << "\n";
  return kExitDone;
}

}  // namespace dkgvec::dkgtrace
