#pragma once
// Counting semaphore (unnamed, process-private).

#include <semaphore.h>

class Semaphore {
public:
    explicit Semaphore(int initialCount);
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // False when the semaphore could not be made; then Post does nothing and
    // Wait fails at once without taking a count.
    bool IsValid() const { return mbValid; }
    void Post(int count);
    // True once one count was taken; false only for an unusable semaphore.
    bool Wait();

private:
    sem_t mSemaphore;
    bool mbValid = false;
};
