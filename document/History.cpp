/*
 * Steps before m_index are done; push trims the undone steps and then the oldest ones past kLimit,
 * shifting m_clean so that isClean follows undo and redo.
 */
#include "History.h"

#include <utility>

void History::push(Step step)
{
    while (m_steps.size() > m_index) {
        m_bytes -= m_steps.back().bytes;
        m_steps.pop_back();
    }
    if (m_clean > m_index)
        m_clean = kNoClean; // the saved picture was among the undone steps: it cannot come back
    m_bytes += step.bytes;
    m_steps.push_back(std::move(step));
    ++m_index;
    // A single step larger than kLimit empties the history, itself included.
    while (m_bytes > kLimit && !m_steps.empty()) {
        m_bytes -= m_steps.front().bytes;
        m_steps.pop_front();
        --m_index;
        // A clean point at index 0 loses the state it stood for and can never be reached again.
        m_clean = m_clean == 0 || m_clean == kNoClean ? kNoClean : m_clean - 1;
    }
}

bool History::undo()
{
    // m_index moves only when the step reports success.
    if (!canUndo() || !m_steps[m_index - 1].undo())
        return false;
    --m_index;
    return true;
}

bool History::redo()
{
    if (!canRedo() || !m_steps[m_index].redo())
        return false;
    ++m_index;
    return true;
}

void History::clear()
{
    m_steps.clear();
    m_index = 0;
    m_clean = kNoClean;
    m_bytes = 0;
}
