/*
 * Joins a block's queued event lines and its session header into one request body. The text is
 * pasted together without parsing or escaping, so keys and header must already be valid JSON text.
 * Except in format 3, BuildEventsPostBody walks the events twice with the same line test, first to
 * count and measure, then to append. BuildDataErrorPostBody puts a single report into the same
 * shapes, and GetOwnRequestUrl finds the address of a format 3 post.
 */
#include "Modules/CloudWebServices/CloudPostBody.h"

#include <cstring>

#include "Modules/CloudWebServices/CloudEventArchive.h"
#include "Modules/CloudWebServices/CloudServiceEvent.h"
#include "Modules/CloudWebServices/QueuedEvent.h"

namespace VeltoEngine
{
namespace CloudWebService
{
    namespace
    {
        // "\"<key>\":" of a JSON key.
        void PostBodyAppendKey(core::string& body, const char* key)
        {
            body.push_back('"');
            body.append(key);
            body.append("\":");
        }

        // The 3 stands for two quotes and a colon, so "events" gives 6 + 3 = 9. It must match what
        // PostBodyAppendKey writes.
        size_t PostBodyKeyLength(const char* key) { return strlen(key) + 3; }

        // The format-2 header line: {"<common key>":<header>} and a line feed.
        void PostBodyAppendCommonLine(core::string& body, const core::string& header, const char* commonKey)
        {
            body.push_back('{');
            PostBodyAppendKey(body, commonKey);
            body.append(header);
            body.append("}\n");
        }
    }

    // Looks at the first and last characters only, so "{}" passes, while "{" alone and a line with
    // a trailing space or line feed fail. What lies between the braces is not checked.
    bool IsPostableEventLine(const core::string& text)
    {
        return !text.empty() && text[0] == '{' && text[text.size() - 1] == '}';
    }

    bool BuildEventsPostBody(uint32_t format, QueuedEvent* const* events, size_t count, const core::string& header,
                             const PostBodyKeys& keys, core::string& body, PostBodyCounts& counts)
    {
        counts = PostBodyCounts();
        body.clear();
        if (count == 0)
            return false;
        // Leaves before the line test, so the text goes out even when it is not a JSON object; the
        // header, the keys and any further events are not used.
        if (format == 3)
        {
            body = events[0]->text;
            counts.written = 1;
            return true;
        }

        // The first walk counts and measures, so that the body is built with one allocation.
        size_t eventsLength = 0;
        for (size_t i = 0; i < count; ++i)
        {
            const QueuedEvent& event = *events[i];
            if (!IsPostableEventLine(event.text))
            {
                ++counts.skipped;
                continue;
            }
            ++counts.written;
            counts.flagged += (event.flags & kQueuedEventPostAtOnce) != 0 ? 1 : 0;
            eventsLength += event.text.size() + 1;  // a separator or line feed each
        }
        // The body is still empty here, and counts.skipped equals count, which tells the caller
        // that the events were dropped and not merely absent.
        if (counts.written == 0)
            return false;

        if (format == 1)
        {
            // Outer braces, key, brackets, then the events. With no header, the key "events" and
            // the events {"a":1} and {}, this is 2 + 9 + 2 + (8 + 3) = 24 for a body of 23
            // characters; the spare one is the comma that the last event does not need.
            size_t length = 2 + PostBodyKeyLength(keys.events) + 2 + eventsLength;
            if (!header.empty())
                length += PostBodyKeyLength(keys.header) + header.size() + 1;
            body.reserve(length);
            body.push_back('{');
            if (!header.empty())
            {
                PostBodyAppendKey(body, keys.header);
                body.append(header);
                body.push_back(',');
            }
            PostBodyAppendKey(body, keys.events);
            body.push_back('[');
            bool first = true;
            for (size_t i = 0; i < count; ++i)
            {
                const core::string& text = events[i]->text;
                if (!IsPostableEventLine(text))
                    continue;
                // The comma goes before an event, and first changes only once one is written, so
                // skipped lines at the start, middle or end leave no stray comma.
                if (!first)
                    body.push_back(',');
                first = false;
                body.append(text);
            }
            body.append("]}");
            return true;
        }

        size_t length = eventsLength;
        // The common line is "{", the key, the header, then "}" and a line feed: for the key
        // "common" and the header {} that is 1 + 9 + 2 + 2 = 14.
        if (!header.empty())
            length += 1 + PostBodyKeyLength(keys.common) + header.size() + 2;
        body.reserve(length);
        if (!header.empty())
            PostBodyAppendCommonLine(body, header, keys.common);
        for (size_t i = 0; i < count; ++i)
        {
            const core::string& text = events[i]->text;
            if (!IsPostableEventLine(text))
                continue;
            body.append(text);
            body.push_back('\n');
        }
        return true;
    }

    core::string GetOwnRequestUrl(const core::string& groupKey)
    {
        // Only the first bar splits, so later ones stay in the URL: "k|u|v" gives "u|v". For "k|"
        // the bar is at 1 and 1 + 1 reaches the size 2, so the whole key comes back.
        const size_t bar = groupKey.find("|", 0, 1);
        if (bar == core::string::npos || bar + 1 >= groupKey.size())
            return groupKey;
        return groupKey.substr(bar + 1);
    }

    core::string BuildDataErrorPostBody(uint32_t format, const core::string& archiveFolder, const DataBlock& block, const PostBodyKeys& keys)
    {
        const DataErrorEvent report(archiveFolder, block.folderName, block.deletionReport);
        const core::string reportText = ToJson(report, 0, nullptr);
        core::string body(kMemCloudService);
        if (format == 1)
        {
            body.push_back('{');
            if (!block.header.empty())
            {
                PostBodyAppendKey(body, keys.header);
                body.append(block.header);
                body.push_back(',');
            }
            PostBodyAppendKey(body, keys.events);
            body.push_back('[');
            body.append(reportText);
            body.append("]}");
            return body;
        }
        // Format 3 lands here too, so its report gets the common line as in format 2.
        if (!block.header.empty())
            PostBodyAppendCommonLine(body, block.header, keys.common);
        body.append(reportText);
        return body;
    }
}
}
