/*
 * Runs queued jobs on threads that are created on demand and kept for reuse. enqueue() prefers an
 * idle thread, then a new one while the limit allows, then the waiting queue, which work() empties
 * before its thread goes idle. One mutex guards the lists and the shutdown flag, while each worker
 * sleeps on its own condition variable, so a hand-over wakes just the chosen thread.
 */
#include "platform/automation/ServingThreads.h"

#include <system_error>

namespace quenza::automation {

ServingThreads::ServingThreads(std::size_t most)
    : m_most(most == 0 ? 1 : most) {}

ServingThreads::~ServingThreads() {
    shutdown();
}

void ServingThreads::enqueue(std::function<void()> job) {
    std::unique_lock lock(m_mutex);
    if (!m_idle.empty()) {
        Worker *const worker = m_idle.back();
        m_idle.pop_back();
        worker->job = std::move(job);
        lock.unlock();
        worker->wake.notify_one();
        return;
    }
    if (m_workers.size() < m_most) {
        auto worker = std::make_unique<Worker>();
        Worker &made = *worker;
        made.job = std::move(job);
        try {
            made.thread = std::thread([this, &made] { work(made); });
            m_workers.push_back(std::move(worker));
            return;
        } catch (const std::system_error &) {
            // No thread now: the job waits for one of the running threads.
            job = std::move(made.job);
        }
    }
    m_waiting.push_back(std::move(job));
}

void ServingThreads::work(Worker &self) {
    std::function<void()> job = std::move(self.job); // given before the thread started
    for (;;) {
        job();
        // Destroys the finished job, and whatever it captured, before the mutex is taken and
        // before the thread may sleep for long.
        job = nullptr;
        std::unique_lock lock(m_mutex);
        // Checked before m_shuttingDown, so jobs queued before shutdown() still run before the
        // threads end.
        if (!m_waiting.empty()) {
            job = std::move(m_waiting.front());
            m_waiting.pop_front();
            continue;
        }
        if (m_shuttingDown)
            return;
        m_idle.push_back(&self);
        self.wake.wait(lock, [&] { return self.job || m_shuttingDown; });
        if (!self.job)
            return;
        job = std::move(self.job);
    }
}

void ServingThreads::shutdown() {
    std::vector<Worker *> workers;
    {
        std::lock_guard lock(m_mutex);
        if (m_shuttingDown)
            return;
        m_shuttingDown = true;
        m_idle.clear();
        for (const auto &worker : m_workers)
            workers.push_back(worker.get());
    }
    // The mutex is released by now: a worker needs it to see the flag and leave, so joining under
    // it would deadlock.
    for (Worker *worker : workers)
        worker->wake.notify_one();
    for (Worker *worker : workers)
        worker->thread.join();
}

} // namespace quenza::automation
