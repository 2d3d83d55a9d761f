// CPB_ScanLog: a record of the plane and line calls that scanners receive, beside their drawing:
// which operation, its corner or end count and the vertex indices (the context's tests count
// primitives that way). A scanner logs only while its mLog points at a log (the caller's; borrowed).
#pragma once

#include <string>
#include <vector>

struct CPB_ScanLog {
    struct Call {
        std::string op;                 // "ScanPlane", "ScanPlaneUV_NP", "RealLineTo", "PlotPoint", ...
        std::vector<unsigned> indices;  // vertex indices as given (the vertex number when null)
        unsigned value;                 // the packed value or colour of the call, else 0
    };
    std::vector<Call> calls;

    void Add(const char* op, const unsigned* indices, unsigned n, unsigned value = 0)
    {
        Call c{op, {}, value};
        for (unsigned i = 0; i < n; ++i)
            c.indices.push_back(indices ? indices[i] : i);
        calls.push_back(std::move(c));
    }
};
