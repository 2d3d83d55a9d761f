// The words of one section of a document file, for comparing what two saves wrote of it.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace testdoc {

// From the first line starting the heading to the next closing brace at a line's start, one word a
// line: indentation is no content. Empty when the file has no such section.
inline std::string SectionWords(const std::string& path, const std::string& heading)
{
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    const std::string all = text.str();
    const size_t from = all.find(heading);
    const size_t to = from == std::string::npos ? std::string::npos : all.find("\n}", from);
    if (to == std::string::npos)
        return std::string();
    std::istringstream section(all.substr(from, to - from));
    std::string words;
    for (std::string word; section >> word;)
        words += word + "\n";
    return words;
}

}  // namespace testdoc
