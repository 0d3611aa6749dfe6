/*
 * Turns an argument list into a call of one verb's function and hands back that function's exit
 * status. Run itself looks only at args[0]; a verb's function receives the whole list, the verb
 * included, and deals with the rest. Usage joins the synopses and help texts of the verbs, so a
 * verb is reachable through its dispatch line in Run but documented only through its entries in
 * Usage.
 */
#include "cmd/dkgtrace/cli.h"

#include <ostream>
#include <sstream>

#include "cmd/dkgtrace/accumulate_command.h"
#include "cmd/dkgtrace/diff_command.h"
#include "cmd/dkgtrace/negative_command.h"
#include "cmd/dkgtrace/prompt_command.h"
#include "cmd/dkgtrace/trace_command.h"
#include "cmd/dkgtrace/usage.h"
#include "cmd/dkgtrace/validate_command.h"
#include "known_answer/compare/exit_status.h"
#include "known_answer/program/command_line.h"

namespace dkgvec::dkgtrace {

std::string Usage() {
  std::ostringstream u;
  u << "usage:\n";
  for (const char* synopsis :
       {kTraceSynopsis, kDiffSynopsis, kNegativeSynopsis, kAccumulateSynopsis, kPromptSynopsis,
        kValidateSynopsis, "dkgtrace VERB --help | -h", "dkgtrace --help | -h",
        "dkgtrace --version"})
    u << "  " << synopsis << "\n";
  // The diff section is a call where the others are constants, since DiffHelp builds part of its
  // text from the member table.
  u << "\n"
    << kTraceHelp << "\n"
    << DiffHelp() << "\n"
    << kNegativeHelp << "\n"
    << kAccumulateHelp << "\n"
    << kPromptHelp << "\n"
    << kValidateHelp << "\n"
    << kExitStatusHelp;
  return u.str();
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        bool errIsTerminal) {
  // Has to come before args[0] is read, which an empty list does not have.
  if (args.empty()) return UsageError(err, "", "no verb given");
  const std::string& verb = args[0];
  if (verb == "--help" || verb == "-h" || verb == "help") {
    out << "dkgtrace: traces one entry of the feldvec and pedvec known-answer reports and "
           "compares reports.\n\n"
        << Usage();
    return kExitDone;
  }
  if (verb == "--version") {
    out << kat::VersionLine("dkgtrace");
    return kExitDone;
  }
  if (verb == "trace") return TraceCommand(args, out, err, errIsTerminal);
  if (verb == "diff") return DiffCommand(args, out, err, errIsTerminal);
  if (verb == "negative") return Negative(args, out, err);
  if (verb == "accumulate") return AccumulateCommand(args, out, err, errIsTerminal);
  if (verb == "prompt") return PromptCommand(args, out, err);
  if (verb == "validate") return ValidateCommand(args, out, err);
  return UsageError(err, "", "unknown verb \"" + verb + "\"");
}

}  // namespace dkgvec::dkgtrace
