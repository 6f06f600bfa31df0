// timer.cpp: the timer thread: one task at a fixed rate, each deadline the previous one plus the period.

#include "foundation/timer.h"

#include <errno.h>
#include <pthread.h>

#include <mutex>
#include <new>

namespace vesk {

struct timer_task_data {
    int32_t tasks_per_second;
    pthread_t thread;
    // A turn reads the procedure and runs it while holding the lock; remove_timer_task clears it under the same
    // lock, so once removal returns no turn is running and none will start.
    std::mutex turn_lock;
    timer_task_proc procedure;
};

inline constexpr long NANOSECONDS_PER_SECOND = 1000000000L;

void advance_timer_deadline(timespec *deadline, time_t period_seconds, long period_nanoseconds)
{
    deadline->tv_nsec += period_nanoseconds;
    if (deadline->tv_nsec >= NANOSECONDS_PER_SECOND) {
        deadline->tv_nsec -= NANOSECONDS_PER_SECOND;
        deadline->tv_sec += 1;
    }
    deadline->tv_sec += period_seconds;
}

// The monotonic clock keeps the schedule steady when the wall clock is set.
static void *timer_thread(void *argument)
{
    timer_task_data *task = static_cast<timer_task_data *>(argument);
    // The thread records its own handle: the record may be gone before pthread_create returns.
    task->thread = pthread_self();

    double period = 1.0 / (double)task->tasks_per_second;
    time_t period_seconds = (time_t)period;
    long period_nanoseconds = (long)((period - (double)period_seconds) * (double)NANOSECONDS_PER_SECOND);

    pthread_mutex_t mutex;
    pthread_cond_t condition;
    pthread_condattr_t condition_attributes;
    pthread_mutex_init(&mutex, nullptr);
    pthread_condattr_init(&condition_attributes);
    pthread_condattr_setclock(&condition_attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&condition, &condition_attributes);
    pthread_condattr_destroy(&condition_attributes);

    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);

    for (;;) {
        advance_timer_deadline(&deadline, period_seconds, period_nanoseconds);

        // Nothing signals the condition: the wait lasts until the deadline, or returns at once when it has passed.
        pthread_mutex_lock(&mutex);
        int result;
        do {
            result = pthread_cond_timedwait(&condition, &mutex, &deadline);
        } while (result == 0 || result == EINTR);
        pthread_mutex_unlock(&mutex);

        std::unique_lock<std::mutex> turn(task->turn_lock);
        timer_task_proc procedure = task->procedure;
        if (!procedure || !procedure()) break;
    }
    pthread_cond_destroy(&condition);
    pthread_mutex_destroy(&mutex);
    delete task;
    return nullptr;
}

timer_task install_timer_task(int32_t tasks_per_second, timer_task_proc procedure)
{
    // A rate of zero or less has no period; such a task cannot run.
    if (tasks_per_second <= 0 || !procedure) return nullptr;

    timer_task_data *task = new (std::nothrow) timer_task_data;
    if (!task) return nullptr;
    task->tasks_per_second = tasks_per_second;
    task->procedure = procedure;

    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        delete task;
        return nullptr;
    }
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int result = pthread_create(&thread, &attributes, timer_thread, task);
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        delete task;
        return nullptr;
    }
    return task;
}

// Waits for a turn that is running; the thread then ends at its next deadline without running the procedure.
void remove_timer_task(timer_task task_handle)
{
    if (!task_handle) return;
    std::lock_guard<std::mutex> turn(task_handle->turn_lock);
    task_handle->procedure = nullptr;
}

} // namespace vesk
