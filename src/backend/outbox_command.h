#pragma once
// `vxfps-backend outbox`: lists the mail still queued in the outbox and, with --send, sends it
// through the relay. For a backend that runs without a relay, or whose relay was down.
#include <iosfwd>
#include <string>

#include "backend/backend.h"

namespace backend {

// Returns the exit code: 0 when everything asked for was done, 1 when a mail could not be sent
// or the storage failed, 2 when --send has no relay.
int RunOutboxCommand(const BackendConfig& config, const std::string& db, bool send, std::ostream& out,
                     std::ostream& err);

}  // namespace backend
