// What a connection holds once attached. Private to the layer: only Connection and
// ReadOnlyQuery reach the attachment.
#pragma once

#include "Connection.h"
#include "Handles.h"

#include <memory>
#include <string>
#include <vector>

namespace vrtq
{

struct Connection::Impl {
    explicit Impl(const std::string& clientLibrary)
        : library(clientLibrary)
    {
    }
    fb::ClientLibrary library;
    std::unique_ptr<fb::Attachment> attachment;
    std::vector<fb::OpenQuery*> openQueries;
};

} // namespace vrtq
