#include "analysis/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <vector>

namespace {

// One call of RunParts: its parts are claimed one by one through next.
struct Batch {
    void (*run)(void*, int);
    void* context;
    int parts;
    std::atomic<int> next{1};  // part 0 is the caller's
    int users = 0;  // pool threads working on the batch (under the pool's lock)
};

// Claims and runs parts of the batch until none is left.
void Work(Batch& batch)
{
    for (int part = batch.next.fetch_add(1); part < batch.parts; part = batch.next.fetch_add(1))
        batch.run(batch.context, part);
}

class Pool {
public:
    static Pool& Instance()
    {
        // Never destroyed: its threads wait for work until the process ends.
        static Pool* pool = new Pool;
        return *pool;
    }

    void Run(Batch& batch)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_batches.push_back(&batch);
            // One thread per part beyond the caller's, started as needed;
            // when none can be started the caller runs every part.
            try {
                while (m_threads < batch.parts - 1) {
                    std::thread(&Pool::Serve, this).detach();
                    ++m_threads;
                }
            } catch (...) {
            }
        }
        m_wake.notify_all();
        std::exception_ptr failure;
        try {
            batch.run(batch.context, 0);
            Work(batch);
        } catch (...) {
            failure = std::current_exception();
            batch.next = batch.parts;  // no part starts any more
        }
        // Once the batch is off the queue no thread joins it; those in it
        // finish the parts they claimed.
        {
            std::unique_lock<std::mutex> lock(m_lock);
            Remove(batch);
            m_left.wait(lock, [&] { return batch.users == 0; });
        }
        if (failure) std::rethrow_exception(failure);
    }

private:
    void Serve()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            m_wake.wait(lock, [this] { return !m_batches.empty(); });
            Batch& batch = *m_batches.front();
            ++batch.users;
            lock.unlock();
            Work(batch);
            lock.lock();
            Remove(batch);  // every part is claimed
            if (--batch.users == 0) m_left.notify_all();
        }
    }

    void Remove(Batch& batch)
    {
        const auto at = std::find(m_batches.begin(), m_batches.end(), &batch);
        if (at != m_batches.end()) m_batches.erase(at);
    }

    std::mutex m_lock;
    std::condition_variable m_wake;  // a batch was queued
    std::condition_variable m_left;  // a thread left a batch
    std::vector<Batch*> m_batches;
    int m_threads = 0;
};

}  // namespace

void RunParts(int parts, void (*run)(void* context, int part), void* context)
{
    parts = std::clamp(parts, 1, kMaxParts);
    if (parts == 1) {
        run(context, 0);
        return;
    }
    Batch batch{run, context, parts};
    Pool::Instance().Run(batch);
}
