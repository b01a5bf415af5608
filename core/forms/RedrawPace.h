#pragma once
// How often a long run's progress is painted: a few times a second is what
// the eye needs. A whole window repainted every few rows costs more than the
// rows themselves, so a run's work goes on every row and its drawing on time.
#include <QElapsedTimer>

class TRedrawPace
{
public:
    explicit TRedrawPace(qint64 intervalMs = 100) : m_interval(intervalMs) {}
    // True on the first call and then once per interval.
    bool Due()
    {
        if (m_timer.isValid() && m_timer.elapsed() < m_interval) return false;
        m_timer.start();
        return true;
    }

private:
    qint64 m_interval;
    QElapsedTimer m_timer;
};
