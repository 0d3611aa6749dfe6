#pragma once

// A receiver's refusal in round 2: the error text, which wraps the protocol's missing-data or
// share-verification sentinel and names the sender, and the same sender, object and check as
// data, so that callers read whom it blames and why instead of parsing the text.

#include <string>
#include <utility>

#include "ringlib/utils/errors/errors.h"

namespace dkgvec::protocols::common {

// Which of a sender's messages a refusal is about. Opening: each message is well formed, but the
// share (and blind) do not satisfy the check against the commitments.
enum class Object { Share, Blind, Commitments, Opening };

// The steps of the checking order, in order: every sender's messages present; then, sender by
// sender, the number of commitments, the shape of every object, every word below Q, and the
// commitment equation.
enum class Check { Presence, CommitmentCount, Shape, WordBelowQ, Equation };

// Derived from errors::Error so that it converts to one where only the text and the cause
// matter; Prefix and Wrap give a plain Error. A default-constructed one is "no error".
class Round2Error : public errors::Error {
 public:
  Round2Error() = default;
  // cause.Wrap(context), blaming sender for object, found by check.
  Round2Error(const errors::Sentinel& cause, const std::string& context, int sender, Object object,
              Check check)
      : errors::Error(errors::Error(cause).Wrap(context)),
        sender_(sender),
        object_(object),
        check_(check) {}

  int Sender() const { return sender_; }  // -1 for no error
  Object Blamed() const { return object_; }
  Check FoundBy() const { return check_; }

 private:
  int sender_ = -1;
  Object object_ = Object::Share;
  Check check_ = Check::Presence;
};

}  // namespace dkgvec::protocols::common
