/*
 * Loads the client library and fills each entry of the API table by name, so a missing entry point
 * throws at construction. Raise turns a status vector into one DatabaseError message.
 */
#include "ClientLibrary.h"

#include "core/Error.h"

namespace vrtq::fb
{

ClientLibrary::ClientLibrary(const std::string& fileName)
    : fileName_(fileName)
    , library_(fileName)
{
#define VRTQ_FB_RESOLVE_ENTRY(name) Resolve(api_.name, #name);
    VRTQ_FB_ENTRY_POINTS(VRTQ_FB_RESOLVE_ENTRY)
#undef VRTQ_FB_RESOLVE_ENTRY
}

SharedLibrary::Symbol ClientLibrary::Require(const char* name) const
{
    const SharedLibrary::Symbol symbol = library_.Find(name);
    if (symbol == nullptr) {
        throw DatabaseError(
            "The Firebird client library \"" + fileName_ + "\" has no entry point \"" + name + "\"");
    }
    return symbol;
}

void ClientLibrary::Raise(const char* call, const ISC_STATUS* status) const
{
    std::string message
        = std::string(call) + " failed (SQLCODE " + std::to_string(api_.isc_sqlcode.fn(status)) + ")";
    char line[1024];
    const ISC_STATUS* cursor = status;
    // fb_interpret advances cursor through the status vector, one line of text per call, until it
    // answers 0.
    while (api_.fb_interpret.fn(line, sizeof line, &cursor) > 0) {
        message += '\n';
        message += line;
    }
    throw DatabaseError(message);
}

} // namespace vrtq::fb
