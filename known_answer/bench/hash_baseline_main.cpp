// hash_baseline feldvec|pedvec reference|fastest: only the hashing of that program's whole run
// plan, on one of the two floors (see hash_baseline.h), as a whole process to time the program
// against.
//
// hash_baseline feldvec|pedvec --vs PROGRAM [RUNS]: times PROGRAM (writing its report into a
// temporary directory) against both floors in one run, each floor a process of this program,
// the three in turn RUNS times (default 11) after one run of each that is not counted; prints
// the host, the block path, and per floor the median of the pairwise ratios of CPU seconds
// (user + system) with their range.
//
// hash_baseline --host: the host, the processor-specific paths this build takes on it, and the
// instructions of the processor that the build leaves unused (DKGVEC_NO_AVX512,
// DKGVEC_FORCE_PORTABLE).

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "known_answer/bench/hash_baseline.h"
#include "known_answer/bench/host_description.h"
#include "known_answer/program/run_plan.h"
#include "ringlib/ring/modq_path.h"
#include "ringlib/utils/sampling/blake2xb_blocks.h"

extern char** environ;

namespace {

using dkgvec::kat::HashFloor;

int usage() {
  std::cerr << "usage: hash_baseline feldvec|pedvec reference|fastest\n"
               "       hash_baseline feldvec|pedvec --vs PROGRAM [RUNS]\n"
               "       hash_baseline --host\n";
  return 2;
}

// A line on what the processor offers and this build does not use, or "" when it uses all it
// knows of: with DKGVEC_NO_AVX512 it takes the paths of a processor with AVX2 but without AVX-512.
std::string unusedByBuild() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  const bool avx512 = __builtin_cpu_supports("avx512f"), avx2 = __builtin_cpu_supports("avx2");
  if (avx2 && !dkgvec::sampling::FourLaneSupported())
    return std::string(avx512 ? "AVX-512 and AVX2" : "AVX2") +
           ": offered by the processor, not used by this build (DKGVEC_FORCE_PORTABLE)\n";
  if (avx512 && !dkgvec::sampling::EightLaneSupported() && !dkgvec::ring::IfmaSupported())
    return "AVX-512: offered by the processor, not used by this build (DKGVEC_NO_AVX512), which "
           "takes the paths of a processor with AVX2 but without AVX-512\n";
#endif
  return "";
}

void runFloor(bool feldman, HashFloor floor) {
  for (const dkgvec::kat::Case& c : dkgvec::kat::kCases)
    dkgvec::kat::RunHashLoad(
        feldman ? dkgvec::kat::FeldmanLoad(c.t, c.n) : dkgvec::kat::PedersenLoad(c.t, c.n), floor);
}

// CPU seconds (user + system) of one run of argv, its output discarded; negative when it could
// not be started or did not exit with status 0.
double cpuSeconds(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int err = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (err != 0) return -1;
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  const auto secs = [](const timeval& tv) {
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
  };
  return secs(ru.ru_utime) + secs(ru.ru_stime);
}

int compare(const std::string& program, const std::string& target, int runs) {
  char dirTemplate[] = "/tmp/hash_baseline.XXXXXX";
  if (mkdtemp(dirTemplate) == nullptr) {
    std::perror("hash_baseline: mkdtemp");
    return 1;
  }
  const std::string dir = dirTemplate;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::vector<std::string> a = {target, dir + "/report.json"};
  const std::vector<std::string> floors[2] = {{self, program, "reference"},
                                              {self, program, "fastest"}};
  std::vector<double> ratios[2], timesA, timesB[2];
  bool failed = false;
  for (int r = -1; r < runs && !failed; ++r) {
    const double ta = cpuSeconds(a);
    double tb[2];
    for (int f = 0; f < 2; ++f) tb[f] = cpuSeconds(floors[f]);
    failed = ta < 0 || tb[0] < 0 || tb[1] < 0;
    if (r < 0 || failed) continue;  // the first round warms the caches and is not counted
    timesA.push_back(ta);
    for (int f = 0; f < 2; ++f) {
      timesB[f].push_back(tb[f]);
      ratios[f].push_back(tb[f] > 0 ? ta / tb[f] : 0);
    }
  }
  std::filesystem::remove_all(dir);
  if (failed) {
    std::cerr << "hash_baseline: " << target << " or a floor did not run to a status of 0\n";
    return 1;
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::printf("host: %s\n%sblock path of the fastest floor: %s\n",
              dkgvec::kat::HostDescription().c_str(), unusedByBuild().c_str(),
              dkgvec::sampling::BlockPathName(dkgvec::sampling::ActiveBlockPath()));
  for (int f = 0; f < 2; ++f) {
    const auto [lo, hi] = std::minmax_element(ratios[f].begin(), ratios[f].end());
    std::printf("%s / %s floor: %.3f (median of %d pairs, %.3f .. %.3f; CPU s %.4f / %.4f)\n",
                program.c_str(), dkgvec::kat::HashFloorName(static_cast<HashFloor>(f)),
                median(ratios[f]), runs, *lo, *hi, median(timesA), median(timesB[f]));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--host") == 0) {
    std::printf("host: %s\nblocks of the keyed stream: %s\nmod-q transforms and products: %s\n%s",
                dkgvec::kat::HostDescription().c_str(),
                dkgvec::sampling::BlockPathName(dkgvec::sampling::ActiveBlockPath()),
                dkgvec::ring::ModQPathName(dkgvec::ring::ActiveModQPath()),
                unusedByBuild().c_str());
    return 0;
  }
  if (argc < 3) return usage();
  const std::string program = argv[1];
  if (program != "feldvec" && program != "pedvec") return usage();
  const bool feldman = program == "feldvec";
  const std::string mode = argv[2];
  if (argc == 3 && mode == "reference") return runFloor(feldman, HashFloor::kReference), 0;
  if (argc == 3 && mode == "fastest") return runFloor(feldman, HashFloor::kFastest), 0;
  if (mode != "--vs" || argc < 4 || argc > 5) return usage();
  const int runs = argc == 5 ? std::atoi(argv[4]) : 11;
  if (runs < 1 || runs > 1000) return usage();
  return compare(program, argv[3], runs);
}
