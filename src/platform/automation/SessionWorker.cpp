#include "platform/automation/SessionWorker.h"

namespace quenza::automation {

SessionWorker::SessionWorker()
    : m_thread([this] { loop(); }) {}

SessionWorker::~SessionWorker() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void SessionWorker::post(std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void SessionWorker::loop() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            if (m_tasks.empty())
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        // Tasks are packaged: their exceptions travel to the waiting caller, never out of here.
        task();
    }
}

} // namespace quenza::automation
