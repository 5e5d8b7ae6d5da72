/*
 * Overrides a process-wide variable from construction to destruction, so nested overrides of one
 * name must end in reverse order.
 */
#pragma once
#include <cstdlib>
#include <optional>
#include <string>

// Sets an environment variable for the test's life.
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, const std::string& value) : m_name(name) {
        // Copied before setenv, which may invalidate getenv's pointer; nullopt means unset,
        // distinct from empty.
        if (const char* old = std::getenv(name)) m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~EnvironmentValue() {
        if (m_old) setenv(m_name, m_old->c_str(), 1);
        else unsetenv(m_name);
    }
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    // Only the pointer is kept, so the name must outlive this object.
    const char* m_name;
    std::optional<std::string> m_old;
};
