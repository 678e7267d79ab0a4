#include "platform/automation/SessionWorker.h"

#include <QThread>

#include <algorithm>

namespace quenza::automation {

namespace {

// The session whose task runs on this thread (the innermost, when one session's task runs
// another's).
thread_local SessionWorker *t_current = nullptr;

} // namespace

SessionWorker::Turn::Turn(SessionWorker &worker)
    : m_worker(worker)
    , m_outer(t_current) {
    {
        std::unique_lock lock(worker.m_mutex);
        const std::uint64_t ticket = worker.m_nextTicket++;
        worker.m_turnDone.wait(lock, [&] { return worker.m_serving == ticket; });
    }
    // Objects with no thread may be taken by any thread; the previous task left them so.
    std::erase_if(worker.m_followers, [](const QPointer<QObject> &object) { return object.isNull(); });
    if (!worker.m_followers.empty()) {
        QThread *const here = QThread::currentThread();
        for (const QPointer<QObject> &object : worker.m_followers)
            object->moveToThread(here);
    }
    t_current = &worker;
}

SessionWorker::Turn::~Turn() {
    t_current = m_outer;
    for (const QPointer<QObject> &object : m_worker.m_followers) {
        if (object)
            object->moveToThread(nullptr);
    }
    {
        std::lock_guard lock(m_worker.m_mutex);
        ++m_worker.m_serving;
    }
    m_worker.m_turnDone.notify_all();
}

void SessionWorker::keepWithCalls(QObject *object) {
    if (t_current && object)
        t_current->m_followers.emplace_back(object);
}

} // namespace quenza::automation
