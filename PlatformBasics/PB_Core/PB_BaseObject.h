// PB_BaseObject: base of the platform core's objects; the process-wide count of live ones
// helps find leaks.
#pragma once

class CPB_BaseObject {
public:
    CPB_BaseObject();
    CPB_BaseObject(const CPB_BaseObject&);
    CPB_BaseObject& operator=(const CPB_BaseObject&) = default;
    // Lowers the global object count.
    virtual ~CPB_BaseObject();

    // Objects alive now.
    static int ObjectCount();
};
