#pragma once
// DFA<T>: a small deterministic automaton whose input symbols are words and whose states are
// named. Each state has an accepting flag and an optional entry callback; each transition is keyed
// by a token class. An optional pre-translation hook maps every input word to the token class its
// transition is looked up under; callbacks still see the word as written.
//
// Built once (states, then the start state, then transitions) and used for any number of inputs:
// Reset, then one ProcessInputToken per word, then read mbAccepting. A word with no transition
// from the current state changes nothing. Only DFA<String> is instantiated (the acting-command
// grammar). Main thread only; one input at a time per automaton.

#include "core/containers/Map.h"
#include "core/text/String.h"
#include "meta/description/MetaClassNames.h"

class MetaClassDescription;

template <class T>
class DFA {
public:
    typedef void (*Callback)(const T& word, void* pUserData);
    typedef void (*PreTranslate)(const T& word, T& token, void* pUserData);

    template <class U>
    class State {
    public:
        State() = default;
        State(const U& name, bool accept, Callback callback) : mStateName(name), mbAccept(accept), mpCallback(callback)
        {
        }

        Map<U, U> mTransitions;  // token class -> target state
        U mStateName;
        bool mbAccept = false;
        Callback mpCallback = nullptr;
    };

    DFA() { Reset(); }

    // A name already present keeps its first definition.
    void AddState(const T& name, bool accept, Callback callback)
    {
        if (mStates.find(name) == mStates.end())
            mStates.emplace(name, State<T>(name, accept, callback));
    }

    // In `from`, `token` now leads to `to` (the last definition of a pair wins). Both states must
    // exist: a transition from or to an unknown state is refused and reported false.
    bool AddTransition(const T& from, const T& token, const T& to)
    {
        auto source = mStates.find(from);
        if (source == mStates.end() || mStates.find(to) == mStates.end())
            return false;
        source->second.mTransitions[token] = to;
        return true;
    }

    // Takes effect at the next Reset.
    void SetStartState(const T& name) { mStartState = name; }

    void Reset()
    {
        mCurrentState = mStartState;
        auto start = mStates.find(mCurrentState);
        mbAccepting = start != mStates.end() && start->second.mbAccept;
    }

    // True when the word (through the hook, when there is one) took a transition.
    bool ProcessInputToken(const T& word)
    {
        auto current = mStates.find(mCurrentState);
        if (current == mStates.end())
            return false;
        const T* token = &word;
        T translated;
        if (mpPreTranslate) {
            mpPreTranslate(word, translated, mpUserData);
            token = &translated;
        }
        auto transition = current->second.mTransitions.find(*token);
        if (transition == current->second.mTransitions.end())
            return false;
        mCurrentState = transition->second;
        auto target = mStates.find(mCurrentState);
        mbAccepting = target != mStates.end() && target->second.mbAccept;
        if (target != mStates.end() && target->second.mpCallback)
            target->second.mpCallback(word, mpUserData);
        return true;
    }

    Map<T, State<T>> mStates;
    T mCurrentState;
    T mStartState;
    bool mbAccepting = false;
    void* mpUserData = nullptr;
    PreTranslate mpPreTranslate = nullptr;
};

ZQ_META_CLASS_NAME_AS(DFA<String>::State<String>, "DFA<String>::State<String>");
