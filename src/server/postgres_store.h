// The PostgreSQL store, for a ranking served by several processes (or
// machines) over one database.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "server/store.h"

namespace marovane::server {

// True for a libpq connection URI (postgresql://… or postgres://…).
bool IsPostgresUri(std::string_view db);

// The URI with any password replaced by "***", for messages.
std::string RedactedUri(std::string_view uri);

// Connects to the database at `uri` and makes the schema there if it has
// none. Throws StoreRefused for a database of newer rules or not ours, and
// StoreUnavailable when the server cannot be reached.
std::unique_ptr<Store> OpenPostgresStore(const std::string& uri);

}  // namespace marovane::server
