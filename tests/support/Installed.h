#pragma once
// What the program's start-up installs, installed by a test for its own life: the store behind one
// of the process-wide access paths (gItemStats, gLevelStats, ...), given back as it was when the
// test ends, so no test reads what another left behind.

template <class Base>
class Installed {
public:
    Installed(Base*& path, Base* store) : m_path(path), m_previous(path) { path = store; }
    ~Installed() { m_path = m_previous; }
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;

private:
    Base*& m_path;
    Base* m_previous;
};
