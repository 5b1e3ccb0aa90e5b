#pragma once

#include <sys/capability.h>

// While it lives, the thread that made it is refused by a file's mode bits as any user is, also
// when the test runs as root (as CI does): root's powers to read, write and search past them
// (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) leave its effective set, and come back after. A
// folder of mode 0500 is then read-only and a file of mode 0 unreadable to its owner, root too.
class OrdinaryUser {
public:
    OrdinaryUser() : m_before(cap_get_proc())
    {
        const cap_t reduced = cap_dup(m_before);
        const cap_value_t powers[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH};
        cap_set_flag(reduced, CAP_EFFECTIVE, 2, powers, CAP_CLEAR);
        m_reduced = cap_set_proc(reduced) == 0;
        cap_free(reduced);
    }
    OrdinaryUser(const OrdinaryUser &) = delete;
    OrdinaryUser &operator=(const OrdinaryUser &) = delete;
    ~OrdinaryUser()
    {
        cap_set_proc(m_before);
        cap_free(m_before);
    }

    // False where the powers could not be given up (then nothing changed).
    bool reduced() const { return m_reduced; }

private:
    cap_t m_before;
    bool m_reduced = false;
};
