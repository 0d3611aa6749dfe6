/*
 * Builds the texts for --help and --version and answers those requests before a program starts its
 * work. AnswerInfoRequest looks at the first argument alone, picks the text and writes it to
 * standard output. An empty result tells the caller to carry on; a value is the exit status to end
 * with.
 */
#include "known_answer/program/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dkgvec/version.h"
#include "known_answer/program/run_plan.h"

namespace dkgvec::kat {

std::string VersionLine(std::string_view program) {
  return std::string(program) + " " + dkgvec::kVersion + "\n";
}

// The (t, n) list is built from kCases, so it follows the run plan: "(2, 3), (3, 5), (5, 7), (7,
// 11)". The modulus and the exit statuses are fixed text and must be kept in step by hand.
std::string GeneratorUsage(const ProgramInfo& program) {
  std::string plan;
  for (const Case& c : kCases) {
    if (!plan.empty()) plan += ", ";
    plan.append("(").append(std::to_string(c.t)).append(", ");
    plan.append(std::to_string(c.n)).append(")");
  }
  std::string u;
  u.append("usage: ").append(program.name).append(" [REPORT]\n");
  u.append("       ").append(program.name).append(" --help | -h | --version\n\n");
  u.append("Runs the ").append(program.style);
  u.append("-style t-of-n DKG over Z_Q[X]/(X^256+1), Q = 0x1000000004A01, with all\n");
  u.append("parties in this process, for (t, n) = ").append(plan).append(",\n");
  u.append("and writes one JSON report of SHA-256 hashes of the protocol objects to REPORT\n");
  u.append("(only the first argument is used), or without one to\n");
  u.append("  ").append(program.defaultPath).append("\n");
  u.append("relative to the working directory, creating missing directories. Progress and the\n");
  u.append("head of the report go to standard error.\n\n");
  u.append("Exit status:\n");
  u.append("  0  report written\n");
  u.append("  1  the report cannot be written\n");
  u.append("  2  a protocol or consistency failure; no report is written; or, for --help,\n");
  u.append("     -h and --version, standard output cannot be written\n");
  return u;
}

std::optional<int> AnswerInfoRequest(int argc, char** argv, const ProgramInfo& program) {
  if (argc < 2) return std::nullopt;
  const std::string_view arg = argv[1];
  std::string answer;
  if (arg == "--help" || arg == "-h") {
    answer = GeneratorUsage(program);
  } else if (arg == "--version") {
    answer = VersionLine(program.name);
  } else {
    // Near misses such as "--helpx" land here too, so the caller takes them for a report path.
    return std::nullopt;
  }
  const bool written = std::fwrite(answer.data(), 1, answer.size(), stdout) == answer.size();
  // fwrite may only have filled the buffer, so a full disk or closed output can first show at the
  // flush. A short write skips the flush and goes straight to the error message.
  if (written && std::fflush(stdout) == 0) return 0;
  // Not the status of a report that cannot be written: no report was asked for. As dkgtrace's
  // verbs, an answer that did not reach standard output is work not done.
  std::fprintf(stderr, "%s: write standard output: %s\n", std::string(program.name).c_str(),
               std::strerror(errno));
  return 2;
}

}  // namespace dkgvec::kat
