#include "appserver/IdleSessions.h"

#include "platform/Errors.h"
#include "platform/automation/SessionWorker.h"

#include <algorithm>

namespace quenza::appserver {

struct IdleSessions::Entry {
    automation::SessionWorker worker;
    std::unique_ptr<automation::Dispatch> object; // touched only inside the worker's tasks
    std::chrono::milliseconds idleLimit{0};

    std::mutex mutex; // guards the three below
    Clock::time_point lastUse = Clock::now();
    int running = 0;
    bool expired = false;

    // Marks the entry expired when it is idle at `now`; the caller then releases the object.
    bool expireIfIdle(Clock::time_point now) {
        std::lock_guard lock(mutex);
        if (expired || running > 0 || now - lastUse <= idleLimit)
            return false;
        expired = true;
        return true;
    }

    void releaseObject() {
        worker.run([this] { object.reset(); });
    }
};

namespace {

// The face of a tracked object that its network session holds.
class TrackedObject final : public automation::Dispatch {
public:
    explicit TrackedObject(std::shared_ptr<IdleSessions::Entry> entry)
        : m_entry(std::move(entry)) {}

    ~TrackedObject() override { m_entry->releaseObject(); }

    Liveness liveness() const override {
        std::lock_guard lock(m_entry->mutex);
        if (m_entry->expired)
            return Liveness::Expired;
        return m_entry->object ? m_entry->object->liveness() : Liveness::Expired;
    }

    QVariant invoke(const QString &method, QVariantList &arguments) override {
        {
            std::lock_guard lock(m_entry->mutex);
            if (m_entry->expired)
                throw Error(QStringLiteral("Cannot call %1: the session expired after %2 s without a call; sign on "
                                           "again")
                                .arg(method)
                                .arg(std::chrono::duration_cast<std::chrono::seconds>(m_entry->idleLimit).count()));
            ++m_entry->running;
        }
        const auto finished = [this] {
            std::lock_guard lock(m_entry->mutex);
            --m_entry->running;
            m_entry->lastUse = IdleSessions::Clock::now();
        };
        try {
            QVariant result = m_entry->worker.run([&] { return m_entry->object->invoke(method, arguments); });
            finished();
            return result;
        } catch (...) {
            finished();
            throw;
        }
    }

private:
    std::shared_ptr<IdleSessions::Entry> m_entry;
};

} // namespace

IdleSessions::IdleSessions(std::chrono::milliseconds idleLimit)
    : m_idleLimit(idleLimit) {
    if (m_idleLimit.count() > 0)
        m_sweeper = std::thread([this] { sweep(); });
}

IdleSessions::~IdleSessions() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_sweeper.joinable())
        m_sweeper.join();
}

std::unique_ptr<automation::Dispatch> IdleSessions::track(const Maker &make) {
    auto entry = std::make_shared<Entry>();
    entry->idleLimit = m_idleLimit;
    entry->object = entry->worker.run(make);
    if (!entry->object)
        return nullptr;
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_entries, [](const std::weak_ptr<Entry> &known) { return known.expired(); });
        m_entries.push_back(entry);
    }
    return std::make_unique<TrackedObject>(std::move(entry));
}

int IdleSessions::releaseIdle(Clock::time_point now) {
    if (m_idleLimit.count() <= 0)
        return 0;
    std::vector<std::shared_ptr<Entry>> idle;
    {
        std::lock_guard lock(m_mutex);
        for (const std::weak_ptr<Entry> &known : m_entries) {
            if (std::shared_ptr<Entry> entry = known.lock(); entry && entry->expireIfIdle(now))
                idle.push_back(std::move(entry));
        }
    }
    // Outside the lock: destroying an object may take a while (it rolls back open work).
    for (const std::shared_ptr<Entry> &entry : idle)
        entry->releaseObject();
    return int(idle.size());
}

void IdleSessions::sweep() {
    // A few sweeps per limit, at least one a minute and at most one a second.
    const auto interval = std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(m_idleLimit / 4),
                                     std::chrono::milliseconds(1000), std::chrono::milliseconds(60'000));
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (m_wake.wait_for(lock, interval, [this] { return m_stopping; }))
            break;
        lock.unlock();
        try {
            releaseIdle(Clock::now());
        } catch (...) {
            // An object that fails while it is destroyed is gone all the same; the sweep goes on.
        }
        lock.lock();
    }
}

} // namespace quenza::appserver
