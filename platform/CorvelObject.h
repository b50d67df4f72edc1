#pragma once

// Base of every bank object. Objects that serialise themselves add a
// Write(stream, tag) of their own as their second virtual operation.
class CCorvelObject {
 public:
  virtual ~CCorvelObject() = default;
};
