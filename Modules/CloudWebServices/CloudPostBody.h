#pragma once
// The bodies of the dispatcher's posts, made of a block's event lines and its session header:
//   format 1: {"<header key>":<header>,"<events key>":[<e1>,<e2>]} (the header member only when
//             there is a header, the events member only when an event was written)
//   format 2: {"<common key>":<header>} and "\n" when there is a header, then each event and "\n"
//   format 3: the first event's text, unchanged, posted to the URL in the block's group key
// Only event lines that are JSON objects (not empty, beginning with "{" and ending with "}") are
// written; the others are counted as skipped and never sent.
#include <cstddef>
#include <cstdint>

#include "Runtime/Utilities/CoreString.h"

namespace VeltoEngine
{
namespace CloudWebService
{
    class DataBlock;
    struct QueuedEvent;

    // The JSON keys of the header and the events (the dispatcher's configuration holds them).
    struct PostBodyKeys
    {
        const char* header = "header";  // format 1
        const char* common = "common";  // format 2
        const char* events = "events";  // format 1
    };

    struct PostBodyCounts
    {
        uint64_t written = 0;  // events in the body
        uint64_t flagged = 0;  // of those, events with flag bit 0
        uint64_t skipped = 0;  // events left out because their line is not a JSON object
    };

    // Whether the line is written into a body: not empty, "{" first and "}" last.
    bool IsPostableEventLine(const core::string& text);

    // The body of the first `count` events in the format (1, 2 or 3; any other is 2). False, with
    // the body emptied, when no event was written (every one skipped, or count 0); the counts are
    // filled in either case. Format 3 writes the first event's text as it is and counts 1.
    [[nodiscard]] bool BuildEventsPostBody(uint32_t format, QueuedEvent* const* events, size_t count, const core::string& header,
                                           const PostBodyKeys& keys, core::string& body, PostBodyCounts& counts);

    // The URL of a format-3 block: the group key's text after its first "|"; the whole key when it
    // has no "|" or nothing follows it.
    core::string GetOwnRequestUrl(const core::string& groupKey);

    // The post that reports an undeletable block folder: a DataErrorEvent (path = the archive
    // folder, the block's folder name and deletion report) as version-0 JSON, sent alone. Format 1:
    // the header member (when there is a header) and an events array holding only the report;
    // format 2 (any other): the header line, then the report without a final line feed.
    core::string BuildDataErrorPostBody(uint32_t format, const core::string& archiveFolder, const DataBlock& block, const PostBodyKeys& keys);
}
}
