// kat-components: writes the component vectors of kat/components/, and re-runs their searches
// for unlucky keys at a given bound.
//
//   kat-components NAME OUT         the file NAME (keyed-stream, uniform-sampler,
//                                   gaussian-sampler, ntt, wire-format, rounding) to OUT
//   kat-components search BOUND     every search's result below BOUND, one line each: the
//                                   unlucky keys, and the keys that tell a variant apart
//
// Exit status: 0 done; 1 OUT cannot be written; 2 bad arguments.

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "known_answer/components/components.h"
#include "known_answer/components/searches.h"
#include "known_answer/report/report_file.h"
#include "known_answer/report/report_json.h"

namespace {

using namespace dkgvec::components;

int usage() {
  std::cerr << "usage: kat-components NAME OUT | kat-components search BOUND\n  NAME:";
  for (const ComponentKind& k : ComponentKinds()) std::cerr << ' ' << k.name;
  std::cerr << '\n';
  return 2;
}

std::string joined(const std::vector<uint64_t>& v) {
  std::string s;
  for (const uint64_t c : v) {
    if (!s.empty()) s.push_back(' ');
    s.append(std::to_string(c));
  }
  return s;
}

// BOUND: decimal digits only, in 1..2^32. (strtoull would also take leading white space, a
// sign, and a minus sign's negation of the value.)
std::optional<uint64_t> parseBound(std::string_view text) {
  constexpr uint64_t kMaxBound = uint64_t{1} << 32;
  uint64_t bound = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, bound);
  if (text.empty() || text[0] < '0' || text[0] > '9' || ec != std::errc() || ptr != end)
    return std::nullopt;
  if (bound == 0 || bound > kMaxBound) return std::nullopt;
  return bound;
}

// One line per search: its name, what it finds below bound, and its time.
int search(uint64_t bound) {
  using Clock = std::chrono::steady_clock;
  const auto timed = [](const char* name, auto run) {
    const Clock::time_point t0 = Clock::now();
    const std::string result = run();
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("%s\t%s\t%.2f s\n", name, result.c_str(), s);
  };
  timed("most_rejected", [&] {
    const MostRejected m = SearchMostRejected(bound);
    return std::to_string(m.counter) + " " + std::to_string(m.rejected);
  });
  timed("ends_at_chunk_end", [&] { return joined(ChunkEndMatches(bound)); });
  for (const GaussianSearch& s : GaussianSearches())
    timed(s.name, [&] { return joined(GaussianMatches(s, bound)); });
  timed("byte_order_same_counts", [&] { return joined(ByteOrderSameCountMatches(bound)); });
  for (const VariantSearches& s : VariantSearchList()) {
    const std::string name = VariantName(s.variant);
    if (s.walkCheckBound != 0)
      timed((name + "_walk").c_str(), [&] { return joined(VariantWalkMatches(s.variant, bound)); });
    if (s.valueCheckBound != 0)
      timed((name + "_values").c_str(), [&] {
        std::vector<uint64_t> counters;
        for (const ValuesDifference& d : VariantValueMatches(s.variant, bound))
          counters.push_back(d.counter);
        return joined(counters);
      });
  }
  // Not a scan of counters: the bound does not enter.
  for (const Variant v : WedgeFlipVariants())
    timed((std::string(VariantName(v)) + "_wedge_slots").c_str(), [&] {
      const std::optional<WedgeSlots> s = FindWedgeFlip(v);
      return s ? dkgvec::errors::Sprintf("0x%08x 0x%016llx", s->u,
                                         static_cast<unsigned long long>(s->w))
               : std::string();
    });
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // As the programs: a signal removes OUT's temporary file, a closed pipe is a failed write.
  dkgvec::kat::RemoveTemporaryFileOnSignals();
  std::signal(SIGPIPE, SIG_IGN);
  if (argc != 3) return usage();
  const std::string a = argv[1];
  if (a == "search") {
    const std::optional<uint64_t> bound = parseBound(argv[2]);
    if (!bound) return usage();
    return search(*bound);
  }
  for (const ComponentKind& k : ComponentKinds()) {
    if (k.name != a) continue;
    if (const dkgvec::errors::Error e = dkgvec::kat::WriteJSON(argv[2], k.make())) {
      std::cerr << "kat-components: " << e.Text() << '\n';
      return 1;
    }
    return 0;
  }
  return usage();
}
