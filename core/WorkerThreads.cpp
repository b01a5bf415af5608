#include "core/WorkerThreads.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

std::atomic<bool> IntruxSendRunning{false};

namespace {

struct TWorker
{
    std::thread thread;
    std::atomic<bool> stop{false};
    // The worker's last write, read by whichever thread reaps it.
    std::atomic<bool> finished{false};
};

class TRegistry
{
public:
    ~TRegistry() { stopAndJoin(); }

    void start(TWorkerBody body)
    {
        std::lock_guard lock(m_mutex);
        reapFinished();
        TWorker& w = m_workers.emplace_back();
        w.thread = std::thread([this, &w, body = std::move(body)] {
            try {
                body(w.stop);
            } catch (...) {
                // A worker reports its own failures; nothing may escape the thread.
            }
            std::lock_guard lock(m_mutex);
            w.finished = true;
        });
    }

    int running()
    {
        std::lock_guard lock(m_mutex);
        int n = 0;
        for (const TWorker& w : m_workers)
            n += w.finished ? 0 : 1;
        return n;
    }

    void stopAndJoin()
    {
        // A worker ending the program cannot wait for itself; its entry stays.
        const std::thread::id self = std::this_thread::get_id();
        for (;;) {
            std::list<TWorker> taken;
            {
                std::lock_guard lock(m_mutex);
                for (auto it = m_workers.begin(); it != m_workers.end();) {
                    it->stop = true;
                    const auto next = std::next(it);
                    if (it->thread.get_id() != self) taken.splice(taken.end(), m_workers, it);
                    it = next;
                }
                if (taken.empty()) return;
            }
            // Joined outside the lock: a finishing worker takes it to mark itself done.
            for (TWorker& w : taken)
                if (w.thread.joinable()) w.thread.join();
        }
    }

private:
    // Finished threads are joined here so that their entries can go.
    void reapFinished()
    {
        for (auto it = m_workers.begin(); it != m_workers.end();) {
            if (it->finished) {
                it->thread.join();
                it = m_workers.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex m_mutex;
    std::list<TWorker> m_workers;
};

TRegistry& registry()
{
    static TRegistry r;
    return r;
}

} // namespace

void StartWorker(TWorkerBody body)
{
    registry().start(std::move(body));
}

int RunningWorkers()
{
    return registry().running();
}

void StopAndJoinWorkers()
{
    registry().stopAndJoin();
}

void PostToMainThread(std::function<void()> f)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [f = std::move(f)] {
            try {
                f();
            } catch (...) {
            }
        },
        Qt::QueuedConnection);
}

int WorkerPoolSize()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return int(std::clamp(cores, 1u, 8u));
}

void RunWorkerPool(int count, const std::function<void(int slot, const std::atomic<bool>& stop)>& body,
                   const std::function<bool()>& idle)
{
    std::atomic<bool> stop{false};
    std::atomic<int> running{count};
    std::mutex mutex;
    std::condition_variable ended;
    std::exception_ptr failure;
    std::vector<std::thread> threads;
    threads.reserve(size_t(std::max(count, 0)));
    auto work = [&](int slot) {
        try {
            body(slot, stop);
        } catch (...) {
            std::lock_guard lock(mutex);
            if (!failure) failure = std::current_exception();
            // One failed worker ends the run: the others need not finish work no one will use.
            stop = true;
        }
        std::lock_guard lock(mutex);
        --running;
        ended.notify_all();
    };
    std::exception_ptr idleFailure;
    for (int slot = 0; slot < count; ++slot) {
        try {
            threads.emplace_back(work, slot);
        } catch (...) {
            // No thread for the rest: those started end early.
            idleFailure = std::current_exception();
            stop = true;
            running -= count - slot;
            break;
        }
    }
    while (!idleFailure) {
        {
            std::unique_lock lock(mutex);
            if (ended.wait_for(lock, std::chrono::milliseconds(20), [&] { return running.load() == 0; }))
                break;
        }
        try {
            if (idle && !stop.load() && idle()) stop = true;
        } catch (...) {
            // The threads use this frame: they end before the error goes on.
            idleFailure = std::current_exception();
            stop = true;
            break;
        }
    }
    for (std::thread& t : threads)
        t.join();
    if (idleFailure) std::rethrow_exception(idleFailure);
    if (failure) std::rethrow_exception(failure);
}
