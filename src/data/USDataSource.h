#pragma once

#include "platform/dataset/DataSource.h"

#include <QPointer>
#include <QWidget>

// The suite's data source: the platform's data source with a navigator bar linked to it, which is
// kept and never interpreted.
class SDataSource final : public quenza::dataset::DataSource {
    Q_OBJECT

public:
    using DataSource::DataSource;

    QWidget *SNavigator() const { return m_navigator; }
    void setSNavigator(QWidget *navigator) { m_navigator = navigator; }

private:
    QPointer<QWidget> m_navigator;
};
