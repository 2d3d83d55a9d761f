/*
 * Wraps ffprobe and ffmpeg behind RunTool, reducing a nonzero exit status to an empty string or
 * false, so a caller of Probe sees a failed run and an empty answer alike.
 */
#include "tests/rv_movieio/media_tools.h"

namespace mediatest {

std::string Probe(const std::string& path, const std::string& stream, const std::string& entries,
                  bool countFrames)
{
    std::vector<std::string> args = {"ffprobe", "-v", "error", "-select_streams", stream};
    if (countFrames)
        args.push_back("-count_frames");
    args.insert(args.end(), {"-show_entries", entries, "-of", "default=nw=1:nk=1", path});
    ToolResult r = RunTool(args);
    if (r.status != 0)
        return std::string();
    // Only line ends at the tail go, so several values stay separated: "50\n50\n" becomes
    // "50\n50".
    while (!r.out.empty() && (r.out.back() == '\n' || r.out.back() == '\r'))
        r.out.pop_back();
    return r.out;
}

bool Ffmpeg(const std::vector<std::string>& args)
{
    // With -nostdin nobody can answer an overwrite question, hence -y.
    std::vector<std::string> all = {"ffmpeg", "-v", "error", "-nostdin", "-y"};
    all.insert(all.end(), args.begin(), args.end());
    return RunTool(all, 30).status == 0;
}

}  // namespace mediatest
