#pragma once
// What the engine reported in a player's output: the errors, warnings and assertions the engine's
// own code logs each end in "(Filename: <source> Line: <n>)", where <source> is an engine source file;
// the scripts' Debug.Log lines name "Runtime/Export/Debug.bindings" instead and are not reports.
#include <string>
#include <vector>

// The engine's reports in the output, each with the text it follows, leaving out those whose text
// holds one of the expected phrases; empty when there is none.
inline std::string EngineReportsIn(const std::string& output, const std::vector<std::string>& expected = {})
{
    static const std::string kMarker = "(Filename: ";
    static const std::string kScriptLog = "Runtime/Export/Debug.bindings";
    std::string reports;
    size_t begin = 0;  // where the text of the next report starts
    for (size_t at = output.find(kMarker); at != std::string::npos; at = output.find(kMarker, at + kMarker.size()))
    {
        const size_t end = output.find('\n', at);
        const std::string report = output.substr(begin, (end == std::string::npos ? output.size() : end) - begin);
        begin = end == std::string::npos ? output.size() : end + 1;
        if (output.compare(at + kMarker.size(), kScriptLog.size(), kScriptLog) == 0)
            continue;
        bool known = false;
        for (const std::string& phrase : expected)
            known = known || report.find(phrase) != std::string::npos;
        if (!known)
            reports += report + "\n";
    }
    return reports;
}
