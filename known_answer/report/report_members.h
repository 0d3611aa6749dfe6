#pragma once

// The members of the report, once: where each stands, in which program, the JSON form of its
// value, the object it is computed from, its step in the order of dependency, what it covers,
// and where the trace of an entry shows the object behind it. The report's layout, its shape
// check, the order in which reports are compared, the explanations and the trace's mapping
// are all read from this table.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "known_answer/run/program_info.h"

namespace dkgvec::kat {

enum class Level { Header, Entry, Party };

enum class Form {
  Integer,
  Text,
  Hex,      // lower-case hex of bytes
  Hashes,   // a list of report hashes, as many as `count` says
  Entries,  // the list of entries
  Parties,  // the list of n parties
};

enum class Count { None, T, N };

enum class Object {
  Description,
  Q,
  RingDegree,
  Rows,
  VectorLength,
  DroppedBits,
  TagA,
  TagB,
  Entries,
  T,
  N,
  MasterSeed,
  MatrixA,
  MatrixB,
  Parties,
  PartyID,
  PartySeed,
  Commits,
  CommitDigest,
  Shares,
  Blinds,
  SecretShare,
  BlindShare,
  RoundedKey,
};

// Where the trace shows a member's object: its head, matrices/M, parties/P or round2/P.
enum class Stage { Head, Matrices, Round1, Round2 };

struct Member {
  std::string_view name;
  Level level;
  ProgramSet in;
  Form form;
  Count count;
  Object object;
  // Members are compared in increasing step; members of one step form one group. Header
  // members before the step of "entries" are compared before the entries, the others after.
  int step;
  Stage stage;
  std::string_view covers;
  // The trace member holding the object's wire bytes ("commits" for commits_wire_hex), or
  // empty when the trace shows the value itself.
  std::string_view traceStem;
  // Where to look first in the trace, with {P} for the party and {K} for the item.
  std::string_view traceAt;
};

// Every row, in report order within each level.
std::span<const Member> ReportMembers();

bool InProgram(const Member& m, Protocol p);

// The rows of one level that p's report has, in report order.
std::vector<const Member*> MembersOf(Protocol p, Level level);

// The row of p's report with this name, or null.
const Member* FindMember(Protocol p, std::string_view name);

// traceAt with {P} and {K} replaced.
std::string TracePlace(const Member& m, int party, int item);

}  // namespace dkgvec::kat
