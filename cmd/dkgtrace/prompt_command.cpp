/*
 * Writes a conformance round into a directory: expected and request files, then a manifest that
 * marks the round as complete. Control runs in one line from reading the arguments, through making
 * the directory ready, to building all files in memory and writing them. With --replace an earlier
 * round is first examined in full and only then removed. Helpers report a refusal as a non-empty
 * string or a set optional, so an empty one means carry on, and PromptCommand turns refusals into
 * messages and exit statuses.
 */
#include "cmd/dkgtrace/prompt_command.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <ostream>

#include "cmd/dkgtrace/accumulate_command.h"
#include "cmd/dkgtrace/decimal.h"
#include "cmd/dkgtrace/usage.h"
#include "known_answer/compare/exit_status.h"
#include "known_answer/conformance/conformance_files.h"
#include "known_answer/conformance/round_manifest.h"
#include "known_answer/programs/programs.h"
#include "known_answer/report/report_file.h"
#include "ringlib/utils/errors/printable.h"

namespace dkgvec::dkgtrace {

const char* const kPromptSynopsis =
    "dkgtrace prompt DIR [--kinds K,...] [--programs P,...] [--max-n N] [--jobs J] [--replace]";

const char* const kPromptHelp = R"(prompt: writes the request files of a conformance round to
  DIR/requests/, their expected files to DIR/expected/ and, last, DIR/manifest.json, which
  lists every file with its SHA-256 and number of tests and the arguments of the prompt
  (docs/conformance.md). A request holds each test's inputs under a tc_id, the members its
  response holds with their forms (answer), and nothing of its answer; the implementation
  under test writes one response file of the same name to DIR/responses/, and dkgtrace
  validate DIR judges it. Kinds (--kinds, comma-separated, default all): report
  (feldvec-report.json, pedvec-report.json: the run-plan entries with n <= N), negative
  (feldvec-negative.json, pedvec-negative.json: every negative vector, with the full bytes of
  every round-2 message), accumulated (accumulated.json: the digests of every 1 <= t < n <= N)
  and components (components-NAME.json, one per file of kat/components/). --programs
  (feldvec, pedvec, comma-separated, default both) keeps the report, negative and accumulated
  tests to those programs; the component tests come with either. N is 2..64, default 11; J
  threads compute the accumulated digests (default: the processors the process may run on).
  DIR must be new or empty, so that no file of an earlier round, whose tc_ids may mean
  something else, stands beside the new one; a prompt that stops leaves no manifest, and
  validate refuses such a round. --replace first removes an earlier round from DIR (its
  manifest, then the files of requests/, expected/ and responses/ and those directories),
  saying so; DIR holding anything else is refused.
)";

namespace {

// The only subdirectory names earlierRound accepts; anything else in DIR, except the manifest,
// makes it refuse.
constexpr const char* kRoundDirs[] = {"requests", "expected", "responses"};

int usageError(std::ostream& err, const std::string& msg) { return UsageError(err, "prompt", msg); }

int notDone(std::ostream& err, const std::string& msg) {
  err << "dkgtrace prompt: " << msg << "\n";
  return kExitFailed;
}

// The names in the directory fd, without "." and "..", or -errno.
int namesIn(int fd, std::vector<std::string>& names) {
  // closedir also closes the descriptor it was given, so the listing works on a duplicate and fd
  // stays open for the caller.
  const int copy = ::dup(fd);
  if (copy < 0) return -errno;
  DIR* d = ::fdopendir(copy);
  if (d == nullptr) {
    // Saved first, because close may overwrite errno.
    const int e = errno;
    ::close(copy);
    return -e;
  }
  // The copy shares the position of fd, which an earlier listing left at the end.
  ::rewinddir(d);
  // readdir returns null both at the end and on an error; only errno tells them apart, so it has
  // to be zero before the loop.
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  // Read before closedir can change it. After an error the names gathered so far are still in the
  // vector, so callers must look at the result first.
  const int e = errno;
  ::closedir(d);
  // Directory order is up to the file system; sorting makes the refusals and the order of removal
  // repeatable.
  std::sort(names.begin(), names.end());
  return e ? -e : 0;
}

// An earlier round in DIR (opened as dirFd): what --replace removes. Everything is looked at
// through descriptors and never through a link, so that a link planted in DIR cannot have
// files removed elsewhere. Returns the refusal, or fills the files to remove.
struct Removal {
  bool manifest = false;
  std::vector<std::pair<std::string, std::vector<std::string>>> dirs;  // sub, its file names
};

// Only looks and collects: a single foreign name, even in the last directory, is found before
// removeRound has deleted anything.
std::string earlierRound(int dirFd, const std::string& shownDir, Removal& r) {
  std::vector<std::string> names;
  if (const int e = namesIn(dirFd, names); e < 0)
    return "cannot list " + shownDir + ": " + std::strerror(-e);
  for (const std::string& name : names) {
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return "cannot examine " + shownDir + "/" + errors::Printable(name) + ": " +
             std::strerror(errno);
    // The status is of the name itself, not of a link's target, so a link or a directory called
    // manifest.json fails this test and is refused below.
    if (name == kManifestName && S_ISREG(st.st_mode)) {
      r.manifest = true;
      continue;
    }
    const bool roundDir =
        std::find(std::begin(kRoundDirs), std::end(kRoundDirs), name) != std::end(kRoundDirs);
    // Name and type must both fit: a plain file called requests is refused just like an unknown
    // name.
    if (!roundDir || !S_ISDIR(st.st_mode))
      return shownDir + " holds " + errors::Printable(name) +
             ", which is no file of a round: not removed, and nothing written";
    // The name could have been exchanged since fstatat; O_NOFOLLOW and O_DIRECTORY make the open
    // fail if it is now a link or no directory.
    const int sub = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) return "cannot open " + shownDir + "/" + name + ": " + std::strerror(errno);
    std::vector<std::string> files;
    const int listed = namesIn(sub, files);
    std::string problem;
    for (const std::string& f : files) {
      struct stat fst {};
      // Links are accepted among the files because unlinkat removes the link and leaves its target
      // alone.
      const bool file = ::fstatat(sub, f.c_str(), &fst, AT_SYMLINK_NOFOLLOW) == 0 &&
                        (S_ISREG(fst.st_mode) || S_ISLNK(fst.st_mode));
      // The length test has to come first, as f.size() - 5 would wrap around for a shorter name.
      // For "a.json" the size is 6 and the comparison starts at 1.
      if (!file || f.size() < 5 || f.compare(f.size() - 5, 5, ".json") != 0) {
        problem = shownDir + "/" + name + " holds " + errors::Printable(f) +
                  ", which is no file of a round: not removed, and nothing written";
        break;
      }
    }
    ::close(sub);
    // Comes before problem: after a failed listing the names are incomplete, so the failure itself
    // is what gets reported.
    if (listed < 0) return "cannot list " + shownDir + "/" + name + ": " + std::strerror(-listed);
    if (!problem.empty()) return problem;
    r.dirs.emplace_back(name, std::move(files));
  }
  return {};
}

// Removes what earlierRound found: the manifest first, so that a removal cut short leaves no
// round that validate would take for whole.
std::string removeRound(int dirFd, const std::string& shownDir, const Removal& r,
                        std::ostream& out) {
  if (r.manifest && ::unlinkat(dirFd, kManifestName, 0) != 0)
    return "cannot remove " + shownDir + "/" + kManifestName + ": " + std::strerror(errno);
  std::size_t removed = 0;
  for (const auto& [name, files] : r.dirs) {
    // The scan closed its descriptors, so each directory is opened again under the same no-link
    // rule. A file that has vanished since the scan (ENOENT) is no error, as it was to go anyway.
    const int sub = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) return "cannot open " + shownDir + "/" + name + ": " + std::strerror(errno);
    for (const std::string& f : files)
      if (::unlinkat(sub, f.c_str(), 0) != 0 && errno != ENOENT) {
        // Kept for the message, since close may change errno.
        const int e = errno;
        ::close(sub);
        return "cannot remove " + shownDir + "/" + name + "/" + errors::Printable(f) + ": " +
               std::strerror(e);
      }
    ::close(sub);
    removed += files.size();
    // AT_REMOVEDIR fails on a directory that is not empty, so a file added after the scan stops
    // the removal here instead of being lost.
    if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0)
      return "cannot remove " + shownDir + "/" + name + ": " + std::strerror(errno);
  }
  out << "removed the earlier round in " << shownDir << ": "
      << (r.manifest ? "manifest.json and " : "") << removed << " files of requests/, "
      << "expected/ and responses/\n";
  return {};
}

// Makes DIR ready for a round: new, empty, or emptied of an earlier round with --replace.
std::string prepare(const std::string& dir, bool replace, std::ostream& out) {
  // Returns an empty string when DIR can be used, else the reason it cannot. The removal notice
  // goes to out.
  const std::string shownDir = errors::Printable(dir, 400);
  // Checked before the open below, which has no O_NOFOLLOW and would go through a link.
  if (const std::string link = kat::PlantedLinkOnPath(dir); !link.empty())
    return kat::PlantedLinkRefusal("open", dir, link);
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return {};  // made by the first file written
    return "cannot open " + shownDir + ": " + std::strerror(errno);
  }
  std::vector<std::string> names;
  std::string problem;
  if (const int e = namesIn(fd, names); e < 0) problem = "cannot list " + shownDir;
  // An empty directory passes with or without --replace, and a failed listing never reaches the
  // removal.
  if (problem.empty() && !names.empty()) {
    if (!replace) {
      std::string shown;
      // Shows at most five names: with seven entries the message lists five and adds "and 2 more".
      for (std::size_t i = 0; i < names.size() && i < 5; ++i)
        shown += (i ? ", " : "") + errors::Printable(names[i], 60);
      if (names.size() > 5) shown += errors::Sprintf(" and %zu more", names.size() - 5);
      problem = shownDir + " is not empty (" + shown +
                "): a round is written into a new or empty directory; --replace removes an "
                "earlier round first";
    } else {
      Removal r;
      problem = earlierRound(fd, shownDir, r);
      // Runs only when the scan found nothing to refuse.
      if (problem.empty()) problem = removeRound(fd, shownDir, r, out);
    }
  }
  ::close(fd);
  return problem;
}

// What the command line asks for.
struct PromptArguments {
  std::string dir;
  PromptOptions options;
  // The spelling of options.programs that goes into the manifest; readList sets both, and they
  // must keep naming the same programs.
  std::vector<std::string> programNames = {"feldvec", "pedvec"};
  bool replace = false;
};

// The names of a comma-separated list, each once, in the order given.
std::vector<std::string> listOf(const std::string& value) {
  std::vector<std::string> names;
  // The bound is inclusive so that an empty last item counts. For "report," the first pass takes
  // "report" and sets start to 7, the size; the second takes "" and sets start to 8. An empty item
  // is thus passed on for the caller to judge, not dropped.
  for (std::size_t start = 0; start <= value.size();) {
    const std::size_t comma = std::min(value.find(',', start), value.size());
    const std::string name = value.substr(start, comma - start);
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    start = comma + 1;
  }
  return names;
}

// The value of --kinds or --programs read into a; the exit status of its refusal otherwise.
std::optional<int> readList(const std::string& opt, const std::string& value, PromptArguments& a,
                            std::ostream& err) {
  const std::vector<std::string> names = listOf(value);
  if (opt == "--kinds") {
    // Cleared so that the option replaces the default instead of adding to it; if it is given
    // twice, the last one holds.
    a.options.kinds.clear();
    for (const std::string& name : names) {
      const std::optional<Kind> k = ParseKind(name);
      if (!k)
        return usageError(err, "unknown kind \"" + errors::Printable(name) +
                                   "\": report, negative, accumulated or components");
      a.options.kinds.push_back(*k);
    }
    return std::nullopt;
  }
  a.options.programs.clear();
  for (const std::string& name : names) {
    const std::optional<Protocol> p = ProgramArgument(err, "prompt", name);
    // Nothing is printed here, as ProgramArgument was handed err and the verb.
    if (!p) return kExitFailed;
    a.options.programs.push_back(*p);
  }
  // Stored only after each name has been accepted.
  a.programNames = names;
  return std::nullopt;
}

// The value of --max-n or --jobs read into a; the exit status of its refusal otherwise.
std::optional<int> readNumber(const std::string& opt, const std::string& value, PromptArguments& a,
                              std::ostream& err) {
  const std::optional<int> v = ParseDecimal(value);
  if (!v)
    return usageError(err, opt + " is not a decimal integer: \"" + errors::Printable(value) + "\"");
  // The lower bound follows from 1 <= t < n, which has no solution for n below 2.
  if (opt == "--max-n" && (*v < 2 || *v > kMaxN))
    return usageError(err, "--max-n must be in 2.." + std::to_string(kMaxN) + ", got " +
                               errors::Printable(value));
  if (opt == "--jobs" && (*v < 1 || *v > 1024))
    return usageError(err, "--jobs must be in 1..1024, got " + errors::Printable(value));
  (opt == "--max-n" ? a.options.maxN : a.options.jobs) = *v;
  return std::nullopt;
}

// The command line read into a; the exit status of a usage error otherwise.
std::optional<int> readArguments(const std::vector<std::string>& args, PromptArguments& a,
                                 std::ostream& err) {
  // DIR must come directly after the verb: rfind with position 0 matches only at the start, so an
  // option in its place is refused instead of being used as a directory name.
  if (args.size() < 2 || args[1].rfind("--", 0) == 0)
    return usageError(err, "prompt takes a directory DIR");
  a.dir = args[1];
  if (a.dir.empty()) return usageError(err, "DIR is empty");
  // Defaults are set before the loop so that a later --jobs or --kinds overrides them.
  a.options.jobs = UsableProcessors();
  a.options.kinds.assign(std::begin(kAllKinds), std::end(kAllKinds));
  for (std::size_t i = 2; i < args.size(); i += 2) {
    const std::string& opt = args[i];
    if (opt == "--replace") {
      a.replace = true;
      // The loop steps by two for an option and its value, but --replace has no value. At i = 2
      // this gives 1, and the step then lands on 3, the next argument.
      --i;
      continue;
    }
    if (opt != "--kinds" && opt != "--programs" && opt != "--max-n" && opt != "--jobs")
      return usageError(err, "unknown argument \"" + errors::Printable(opt) + "\"");
    // Must precede the read of args[i + 1], which would lie past the end when the option is the
    // last argument.
    if (i + 1 == args.size()) return usageError(err, opt + " needs a value");
    const std::string& value = args[i + 1];
    const bool list = opt == "--kinds" || opt == "--programs";
    if (std::optional<int> refused =
            list ? readList(opt, value, a, err) : readNumber(opt, value, a, err))
      return refused;
  }
  return std::nullopt;
}

// The files into DIR, each expected file before its request, and the manifest last.
int writeRound(const PromptArguments& a, const std::vector<PromptedFile>& files, std::ostream& out,
               std::ostream& err) {
  Manifest m;
  // Records the programs and kinds in the order they were given; the number of jobs is left out.
  m.arguments = {
      {"kinds", kat::Json::array()}, {"programs", a.programNames}, {"max_n", a.options.maxN}};
  for (const Kind k : a.options.kinds) m.arguments["kinds"].push_back(KindName(k));
  for (const PromptedFile& f : files) {
    // The count comes from the expected document and serves the manifest as well as the progress
    // line. The two digests stay empty until the loop below fills them through pointers into
    // entry.
    ManifestFile entry{f.name, static_cast<int64_t>(f.expected.at("tests").size()), "", ""};
    // The expected file first: a request is never there without its answers.
    for (const auto& [sub, doc, sha] : {std::tuple{"expected", &f.expected, &entry.expectedSha256},
                                        std::tuple{"requests", &f.request, &entry.requestSha256}}) {
      // The digest is taken over the very string that is written, final newline included, so
      // adding the newline later would make the two disagree.
      const std::string text = kat::IndentedJSON(*doc) + "\n";
      *sha = Sha256Hex(text);
      if (errors::Error e = kat::WriteReportFile(a.dir + "/" + sub + "/" + f.name, text))
        return notDone(err, e.Text());
    }
    out << "requests/" << f.name << ": " << entry.tests << " tests\n";
    // entry is moved only after the inner loop, which still writes into it.
    m.files.push_back(std::move(entry));
  }
  // Last: only a round whose every file is written has a manifest.
  if (errors::Error e = kat::WriteJSON(a.dir + "/" + kManifestName, ManifestJSON(m)))
    return notDone(err, e.Text());
  const std::string shownDir = errors::Printable(a.dir, 400);
  out << "wrote " << shownDir << "/" << kManifestName << ": " << m.files.size()
      << " files; write the responses to " << shownDir
      << "/responses/ under the same names, then run dkgtrace validate " << shownDir << "\n";
  return kExitDone;
}

}  // namespace

// The order matters: a bad argument is refused before the disk is touched, and an unsuitable DIR
// before PromptFiles does its work. With --replace, the earlier round is already gone if
// PromptFiles then fails. All files are built before the first is written, so such a failure
// writes no part of the new round.
int PromptCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (AsksForHelp(args, {"--kinds", "--programs", "--max-n", "--jobs"}))
    return WriteVerbUsage(out, kPromptSynopsis, kPromptHelp);
  PromptArguments a;
  if (std::optional<int> refused = readArguments(args, a, err)) return *refused;
  if (const std::string problem = prepare(a.dir, a.replace, out); !problem.empty())
    return notDone(err, problem);
  errors::Result<std::vector<PromptedFile>> files = PromptFiles(a.options);
  if (!files.ok()) return notDone(err, files.error().Text());
  return writeRound(a, files.value(), out, err);
}

}  // namespace dkgvec::dkgtrace
