// Stand-ins for the texture tile cache and the mip-mapped texture file until the 3D image
// library provides them: the cache holds its byte budget, the mip map the name it was opened on.
#pragma once

#include <string>

class QFITextureCache {
public:
    explicit QFITextureCache(unsigned long budget) : budget_(budget) {}
    virtual ~QFITextureCache() = default;
    unsigned long Budget() const { return budget_; }

private:
    unsigned long budget_;
};

class QFIMipMap {
public:
    explicit QFIMipMap(const char* name) : name_(name != nullptr ? name : "") {}
    virtual ~QFIMipMap() = default;
    const char* FileName() const { return name_.c_str(); }

private:
    std::string name_;
};
