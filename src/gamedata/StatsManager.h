#pragma once

// What the application's loading procedure sees of every game-data reader: load once, and whether
// that has happened.
class StatsManager {
public:
    virtual ~StatsManager() = default;
    // The base only records the load; each reader parses its file and answers whether the file
    // was read to its end without an error.
    virtual bool Load() {
        m_loaded = true;
        return true;
    }
    bool IsLoaded() const { return m_loaded; }

protected:
    bool m_loaded = false;
};
