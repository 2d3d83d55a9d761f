// QuroPictureReport: the pictures one render has named as unreadable, so that each is named once
// however many of its workers, each with its own copy of the document, fail to read it. The render
// manager owns it; its workers' options borrow it. Any thread may call it.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

class QuroPictureReport {
public:
    // Writes the line naming the picture and why it cannot be read on standard error, unless this
    // report has named that path before; true when it wrote.
    bool Name(const char* path, const char* why);
    // The paths named, in the order they were.
    std::vector<std::string> Named() const;
    // Forgets every path: a new render names them again.
    void Clear();

private:
    mutable std::mutex fLock;
    std::set<std::string> fSeen;
    std::vector<std::string> fOrder;
};
