#pragma once

#include <QObject>

#include <functional>

// The application-event hook of a process window: tells when a modal dialog of the application
// opens (the first of several) and when the last one closes, whatever window opened it.
class TApplicationEvents final : public QObject {
    Q_OBJECT

public:
    explicit TApplicationEvents(QObject *owner);
    ~TApplicationEvents() override;

    std::function<void()> OnModalBegin;
    std::function<void()> OnModalEnd;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int m_abiertos = 0;
};
