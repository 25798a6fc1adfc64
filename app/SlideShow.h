#pragma once
// The main window's slide show: running and paused state, the names of the current pass and the
// timer that shows one per tick. It knows the file list and the viewer only through the Host
// callbacks, so a test can drive it with plain lists.
#include "app/Navigation.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>

namespace app {

class TSlideShow : public QObject {
    Q_OBJECT
public:
    struct Host {
        std::function<QStringList()> rowNames; // the file list's rows in display order
        std::function<int()> selectedRow;      // its ItemIndex, -1 for none
        std::function<bool(const QString&)> openImage;
        // Preferred when set: starts showing the name and calls shown once it is on screen (or
        // failed, or was overtaken), so that no tick comes before the picture is up.
        std::function<void(const QString&, std::function<void(bool)>)> requestImage;
    };

    explicit TSlideShow(Host host, QObject* parent = nullptr);

    bool running() const { return running_; }
    bool paused() const { return paused_; }
    const SlideList& slideList() const { return list_; }

    // force: the settings are being applied, so an unchanged value still acts.
    void SetSlideShow(bool run, bool force = false);
    void SetSlideShowPaused(bool pause);
    void BuildSlideList();
    void SlideTimerTimer();

    // Milliseconds, unsigned as stored; 0 keeps the timer from running at all.
    void setInterval(std::uint32_t ms);
    std::uint32_t interval() const { return interval_; }
    void setRandomOrder(bool on) { random_ = on; }
    bool randomOrder() const { return random_; }
    void setRepeat(bool on) { repeat_ = on; }
    bool repeat() const { return repeat_; }
    // Where the generator's seed comes from at each start; a clock unless a test sets it.
    void setSeedSource(std::function<std::uint64_t()> source) { seedSource_ = std::move(source); }

    bool timerEnabled() const { return timerEnabled_; }
    QTimer* timer() { return &timer_; }

signals:
    // After a start or stop, once the timer is set: the window updates button, menu and caption.
    void runningChanged(bool running);
    void pausedChanged(bool paused);

private:
    void setTimerEnabled(bool on);
    void afterStep(bool timerWasEnabled);

    Host host_;
    bool running_ = false;
    bool paused_ = false;
    bool random_ = false;
    bool repeat_ = true;
    bool timerEnabled_ = false;
    std::uint32_t interval_ = 3000;
    std::uint64_t step_ = 0; // a start or stop makes a step still showing its picture stale
    SlideList list_;
    SlideRandom rng_;
    std::function<std::uint64_t()> seedSource_;
    QTimer timer_;
};

} // namespace app
