#pragma once
// `vxfps-backend tickets`: lists the support tickets of --db for an operator: number, time,
// author, state (awaiting reply, answered, closed), title and message, and the staff reply.
#include <iosfwd>
#include <string>

namespace backend {

// Returns the exit code: 0 when listed, 1 when the storage failed or there is no database.
int RunTicketsCommand(const std::string& db, bool includeClosed, std::ostream& out, std::ostream& err);

}  // namespace backend
