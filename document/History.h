#pragma once

#include <QtGlobal>
#include <deque>
#include <functional>

// The picture's history: every change is a step that can be undone and redone. A step keeps
// only what it needs (a rotation is undone by the opposite rotation; a replaced picture is kept
// as it was), and the steps together keep at most a limit of bytes: past it, the oldest go.
// The history also knows the step at which the picture was last saved, so that the modified
// flag can follow it. A step that cannot be taken (no memory for the turned copy) says so and
// leaves the history where it was, so that the history and the picture always agree.
class History {
public:
    struct Step {
        // Each reports whether it was done; one that was not changed nothing.
        std::function<bool()> undo;
        std::function<bool()> redo;
        qsizetype bytes = 0; // what the step keeps alive
    };

    static constexpr qsizetype kLimit = qsizetype(512) << 20;

    // A change that has just been made; steps that were undone are gone with it.
    void push(Step step);
    bool canUndo() const { return m_index > 0; }
    bool canRedo() const { return m_index < m_steps.size(); }
    // False, with nothing moved, where there is no step or it could not be taken.
    bool undo();
    bool redo();
    // The picture as it is now is the saved one.
    void markClean() { m_clean = m_index; }
    bool isClean() const { return m_clean == m_index; }
    // What the steps keep, in bytes.
    qsizetype bytes() const { return m_bytes; }
    size_t size() const { return m_steps.size(); }
    // Starts anew from a picture that is not saved: no steps, and no saved state to come back to.
    void clear();

private:
    static constexpr size_t kNoClean = size_t(-1);

    std::deque<Step> m_steps;
    size_t m_index = 0; // steps before it are done, from it on undone
    size_t m_clean = 0;
    qsizetype m_bytes = 0;
};
