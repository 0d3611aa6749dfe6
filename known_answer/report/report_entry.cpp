/*
 * Builds the report's JSON by walking the member table. MembersOf gives the rows for a protocol
 * and level; a row's name becomes the key, and its object picks the value in the switch for that
 * level. Parties are nested inside the entry in the same way. The table therefore decides which
 * members appear, and a new object there also needs a case here.
 */
#include "known_answer/report/report_entry.h"

#include "known_answer/report/report_members.h"
#include "protocols/common/params.h"
#include "ringlib/utils/errors/errors.h"
#include "ringlib/utils/hash/hex.h"

namespace dkgvec::kat {

namespace {

std::string hexOf(std::string_view s) {
  return hash::Hex({reinterpret_cast<const uint8_t*>(s.data()), s.size()});
}

Json headerValue(const ProgramInfo& p, Object o) {
  switch (o) {
    case Object::Description:
      return std::string(p.description);
    case Object::Q:
      return protocols::common::kQ;
    case Object::RingDegree:
      return protocols::common::kN;
    case Object::Rows:
      return protocols::common::kM;
    case Object::VectorLength:
      return protocols::common::kNvec;
    case Object::DroppedBits:
      return protocols::common::kXi;
    case Object::TagA:
      return hexOf(p.tagA);
    case Object::TagB:
      return hexOf(p.tagB);
    // A row this switch does not know stops the program, so no report is written with a wrong
    // value.
    default:
      errors::Panic("report: not a header value");
  }
}

Json partyValue(const PartyHashes& p, int id, Object o) {
  switch (o) {
    case Object::PartyID:
      return id;
    case Object::PartySeed:
      return hash::Hex(p.seed);
    case Object::Commits:
      return p.commits;
    case Object::CommitDigest:
      // value() throws when there is no digest, so the table may list this member only for a
      // protocol whose parties have one; the same holds for BlindShare.
      return hash::Hex(p.commitDigest.value());
    case Object::Shares:
      return p.shares;
    case Object::Blinds:
      return p.blinds;
    case Object::SecretShare:
      return p.secretShare;
    case Object::BlindShare:
      return p.blindShare.value();
    case Object::RoundedKey:
      return p.roundedKey;
    default:
      errors::Panic("report: not a party value");
  }
}

Json entryValue(const EntryHashes& run, Object o) {
  switch (o) {
    case Object::T:
      return run.t;
    case Object::N:
      return run.n;
    case Object::MasterSeed:
      return hash::Hex(run.master);
    case Object::MatrixA:
      return run.matrices.at(0);
    case Object::MatrixB:
      // at() throws for a run with a single matrix instead of reading past the end.
      return run.matrices.at(1);
    case Object::Parties: {
      const std::vector<const Member*> rows = MembersOf(run.program->protocol, Level::Party);
      // Starting from an explicit array makes a run without parties give [] rather than null.
      Json parties = Json::array();
      for (std::size_t i = 0; i < run.parties.size(); ++i) {
        Json p;
        for (const Member* m : rows)
          p[std::string(m->name)] = partyValue(run.parties[i], static_cast<int>(i), m->object);
        parties.push_back(std::move(p));
      }
      return parties;
    }
    default:
      errors::Panic("report: not an entry value");
  }
}

}  // namespace

Json HeaderJSON(const ProgramInfo& program) {
  Json h;
  // The entries row is skipped because its value does not exist yet: ReportText sets it after
  // every entry has succeeded.
  for (const Member* m : MembersOf(program.protocol, Level::Header))
    if (m->form != Form::Entries) h[std::string(m->name)] = headerValue(program, m->object);
  return h;
}

Json EntryJSON(const EntryHashes& run) {
  Json e;
  for (const Member* m : MembersOf(run.program->protocol, Level::Entry))
    e[std::string(m->name)] = entryValue(run, m->object);
  return e;
}

// Only the hashing is spread with `parties`; the JSON is then laid out in the calling thread, so
// the parties' order does not depend on which finishes first.
Json EntryJSON(const RunObjects& run, const ParallelFor& parties) {
  return EntryJSON(HashesOf(run, parties));
}

}  // namespace dkgvec::kat
