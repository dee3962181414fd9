#include "ClientLibrary.h"

#include "core/Error.h"

namespace vrtq::fb
{

namespace
{

template <class Fn>
void Resolve(
    const SharedLibrary& library, const std::string& fileName, EntryPoint<Fn>& entry, const char* name)
{
    const SharedLibrary::Symbol symbol = library.Find(name);
    if (symbol == nullptr) {
        throw DatabaseError(
            "The Firebird client library \"" + fileName + "\" has no entry point \"" + name + "\"");
    }
    entry.fn = reinterpret_cast<Fn>(symbol);
    entry.name = name;
}

} // namespace

ClientLibrary::ClientLibrary(const std::string& fileName)
    : library_(fileName)
{
#define VRTQ_FB_RESOLVE_ENTRY(name) Resolve(library_, fileName, api_.name, #name);
    VRTQ_FB_ENTRY_POINTS(VRTQ_FB_RESOLVE_ENTRY)
#undef VRTQ_FB_RESOLVE_ENTRY
}

void ClientLibrary::Raise(const char* call, const ISC_STATUS* status) const
{
    std::string message
        = std::string(call) + " failed (SQLCODE " + std::to_string(api_.isc_sqlcode.fn(status)) + ")";
    char line[1024];
    const ISC_STATUS* cursor = status;
    while (api_.fb_interpret.fn(line, sizeof line, &cursor) > 0) {
        message += '\n';
        message += line;
    }
    throw DatabaseError(message);
}

} // namespace vrtq::fb
