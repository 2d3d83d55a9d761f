// SavedEnvironment: takes note of environment variables and puts them back as they were, set to
// their value or unset, when Restore is called or it goes.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

class SavedEnvironment {
public:
    SavedEnvironment() = default;
    explicit SavedEnvironment(std::initializer_list<const char*> names) { Save(names); }
    ~SavedEnvironment() { Restore(); }
    SavedEnvironment(const SavedEnvironment&) = delete;
    SavedEnvironment& operator=(const SavedEnvironment&) = delete;

    void Save(std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            fSaved.push_back(Variable{name, value != nullptr, value ? value : ""});
        }
    }
    // Back to the noted state, newest first; then nothing is noted.
    void Restore()
    {
        for (auto it = fSaved.rbegin(); it != fSaved.rend(); ++it) {
            if (it->set)
                setenv(it->name.c_str(), it->value.c_str(), 1);
            else
                unsetenv(it->name.c_str());
        }
        fSaved.clear();
    }

private:
    struct Variable {
        std::string name;
        bool set;
        std::string value;
    };
    std::vector<Variable> fSaved;
};
