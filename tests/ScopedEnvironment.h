#pragma once

#include <cstdlib>
#include <optional>
#include <string>

// Sets an environment variable (or, given nullptr, removes it) for one scope of a test, and puts
// back what was there before.
class ScopedEnvironment
{
public:
    ScopedEnvironment (std::string variableName, const char* value) : name (std::move (variableName))
    {
        if (const char* old = std::getenv (name.c_str()))
            previous = old;

        if (value != nullptr)
            setenv (name.c_str(), value, 1);
        else
            unsetenv (name.c_str());
    }

    ~ScopedEnvironment()
    {
        if (previous.has_value())
            setenv (name.c_str(), previous->c_str(), 1);
        else
            unsetenv (name.c_str());
    }

    ScopedEnvironment (const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

private:
    std::string name;
    std::optional<std::string> previous;
};
