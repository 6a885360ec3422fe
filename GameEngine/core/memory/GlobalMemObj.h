#pragma once
// Holds the one heap object; constructing it initialises the heap before any
// other global of the program exists.

template <class T>
class GlobalMemObj {
public:
    GlobalMemObj() { T::Initialize(); }

private:
    T mObj;
};
